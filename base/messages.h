// The runtime's own texts, stored in code page 936 as byte escapes so that
// the source stays independent of the compiler's character set, and the
// style word every message box is shown with.
#ifndef KILN_BASE_MESSAGES_H
#define KILN_BASE_MESSAGES_H

#include <stdint.h>

#include "format/operand_values.h"

namespace kiln {

// The style of the runtime's fatal messages: MB_ICONSTOP, and IDOK at
// once, without a box, in silent mode.
constexpr MessageStyle kFatalMessageStyle = 0x10 | SilentAnswer(ANSWER_OK);

// "程序启动出错" (Program start-up error.)
inline constexpr char kMessageStartupError[] = "\263\314\320\362\306\364\266\257\263\366\264\355";
// "程序已经损坏. 这可能是由于感染病毒,
// 被\n第三方篡改或下载时发生错误.\n请联系软件作者或访问正规站点重新下载.\n\n" (The program is
// damaged: a virus, tampering or a bad download; download it again.)
inline constexpr char kMessageDamaged[] =
    "\263\314\320\362\322\321\276\255\313\360\273\265. "
    "\325\342\277\311\304\334\312\307\323\311\323\332\270\320\310\276\262\241\266\276, "
    "\261\273\n\265\332\310\375\267\275\264\333\270\304\273\362\317\302\324\330\312\261\267\242\311"
    "\372\264\355\316\363."
    "\n\307\353\301\252\317\265\310\355\274\376\327\367\325\337\273\362\267\303\316\312\325\375\271"
    "\346\325\276\265\343\326\330\320\302\317\302\324\330.\n\n";
// "写入临时文件出错. 请检查临时文件目录设置是否正确." (Error writing a temporary file; check the
// temporary directory.)
inline constexpr char kMessageTempFileError[] =
    "\320\264\310\353\301\331\312\261\316\304\274\376\263\366\264\355. "
    "\307\353\274\354\262\351\301\331\312\261\316\304\274\376\304\277\302\274\311\350\326\303\312"
    "\307\267\361\325\375\310\267.";
// "错误" (Error)
inline constexpr char kCaptionError[] = "\264\355\316\363";
// "正在解压缩数据: %d%%" (Decompressing data: n%)
inline constexpr char kFormatDecompressing[] =
    "\325\375\324\332\275\342\321\271\313\365\312\375\276\335: %d%%";
// "正在校验程序: %d%%" (Verifying the program: n%)
inline constexpr char kFormatVerifying[] = "\325\375\324\332\320\243\321\351\263\314\320\362: %d%%";

}  // namespace kiln

#endif
