// Resource ids of the stub that the runtime loads by number; kiln.rc
// defines them.
#ifndef KILN_RESOURCES_RESOURCE_IDS_H
#define KILN_RESOURCES_RESOURCE_IDS_H

namespace kiln {

// The icon group of the wizard and the message boxes.
constexpr int kMainIconId = 103;
// The loading dialog and its percentage text.
constexpr int kLoadingDialogId = 111;
constexpr int kLoadingPercentId = 1030;
// The components tree's state images: a strip of 16 x 16 images on
// magenta.
constexpr int kStateImagesBitmapId = 110;

}  // namespace kiln

#endif
