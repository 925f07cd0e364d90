#include "datablock/datablock_io.h"

namespace kiln {

DataBlockIo BlockIo;
int32_t ProgressDone;
int32_t ProgressTotal;

}  // namespace kiln
