// The runtime calls many of its own functions through tables of function
// addresses (the instructions, the data block's file access). On i686 the
// default convention passes every argument on the stack, which each call
// pushes and each callee loads again; functions of these tables take up to
// three arguments in registers instead. x86_64 passes them in registers
// already.
#ifndef KILN_BASE_REGISTER_ARGS_H
#define KILN_BASE_REGISTER_ARGS_H

#if defined(__i386__)
#define KILN_REGISTER_ARGS __attribute__((regparm(3)))
#else
#define KILN_REGISTER_ARGS
#endif

#endif
