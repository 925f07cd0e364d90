// The components page: the named sections in a tree with check-box state
// images, groups as subtrees, and the install types in a combo box.
#include <windows.h>
#include <commctrl.h>

#include "base/path_text.h"
#include "base/system_helpers_win.h"
#include "resources/resource_ids.h"
#include "script/code_runner.h"
#include "script/expand.h"
#include "script/frame_state.h"
#include "script/runtime_state.h"
#include "script/script_image.h"
#include "script/sections.h"
#include "ui/components_rules.h"
#include "ui/frame_win.h"
#include "ui/pages_win.h"
#include "ui/size_text.h"

namespace kiln {

namespace {

constexpr int kTreeId = 1032;
constexpr int kTypesId = 1017;
constexpr int kTreeTextId = 1022;
constexpr int kRequiredSpaceId = 1023;
constexpr COLORREF kMagenta = RGB(255, 0, 0xFF);
constexpr UINT kHitOnItem =
    TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMRIGHT | TVHT_ONITEMSTATEICON;

// One tree item per section (null: the section has none), and the state
// images; both live from the page's creation to its leaving.
HTREEITEM* ComponentItems;
HIMAGELIST StateImages;
int32_t LastHovered;
WNDPROC PreviousTreeProc;

// comctl32 is loaded at start, by name, and never imported (it is not a
// known DLL): its image-list functions are looked up in the loaded module.
template <typename Function>
Function ImageListFunction(const char* name) {
  return ProcAs<Function>(GetProcAddress(GetModuleHandleA("comctl32.dll"), name));
}

HIMAGELIST CreateStateImages() {
  using Create = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
  using AddMasked = int(WINAPI*)(HIMAGELIST, HBITMAP, COLORREF);
  const Create create = ImageListFunction<Create>("ImageList_Create");
  const AddMasked addMasked = ImageListFunction<AddMasked>("ImageList_AddMasked");
  if (!create || !addMasked) return nullptr;
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(ModuleInstance, MAKEINTRESOURCEA(kStateImagesBitmapId), IMAGE_BITMAP, 0, 0, 0));
  HIMAGELIST images = create(16, 16, ILC_COLOR32 | ILC_MASK, 6, 0);
  addMasked(images, bitmap, kMagenta);
  DeleteObject(bitmap);
  return images;
}

void DestroyStateImages() {
  using Destroy = BOOL(WINAPI*)(HIMAGELIST);
  const Destroy destroy = ImageListFunction<Destroy>("ImageList_Destroy");
  if (destroy && StateImages) destroy(StateImages);
  StateImages = nullptr;
}

HWND PageWindow() { return static_cast<HWND>(Frame.pageWindow); }
HWND Tree() { return GetDlgItem(PageWindow(), kTreeId); }

// The section of the caret item, or with `atMouse` of the item under the
// current message's position; -1 for none.
int32_t ItemSectionIndex(HWND tree, bool atMouse) {
  HTREEITEM item = TreeView_GetNextItem(tree, nullptr, TVGN_CARET);
  if (atMouse) {
    const DWORD position = GetMessagePos();
    TVHITTESTINFO hit = {};
    hit.pt = {short(LOWORD(position)), short(HIWORD(position))};
    ScreenToClient(tree, &hit.pt);
    TreeView_HitTest(tree, &hit);
    if ((hit.flags & kHitOnItem) == 0) return -1;
    item = hit.hItem;
  }
  if (item == nullptr) return -1;
  TVITEMA read = {};
  read.mask = TVIF_PARAM;
  read.hItem = item;
  if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read))) return -1;
  return int32_t(read.lParam);
}

void OnHover(int32_t index) {
  if (index == LastHovered) return;
  LastHovered = index;
  static char saved[kTextSize];
  CopyString(saved, Variables[0]);
  FormatInt(Variables[0], index);
  RunCallback(CB_HOVER);
  CopyString(Variables[0], saved);
}

LRESULT CALLBACK ComponentsTreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR && wParam == ' ') {
    NotifyPage(WM_WIZ_TOGGLE_ITEM);
    return 0;
  }
  if (message == WM_MOUSEMOVE && IsWindowVisible(tree)) {
    message = WM_WIZ_HOVER_ITEM;
    lParam = ItemSectionIndex(tree, true);
  }
  if (message == WM_WIZ_HOVER_ITEM) OnHover(int32_t(lParam));
  return CallWindowProcA(PreviousTreeProc, tree, message, wParam, lParam);
}

void InsertItems(HWND tree) {
  HTREEITEM parent = TVI_ROOT;
  bool haveGroup = false;
  for (uint32_t i = 0; i < SectionCount(); ++i) {
    SectionRecord* section = SectionAt(i);
    if (section->name[0] == 0) continue;
    if (section->flags & SF_GROUP_END) {
      parent = TreeView_GetParent(tree, parent);
      if (parent == nullptr) parent = TVI_ROOT;
      continue;
    }
    const bool group = (section->flags & SF_GROUP_START) != 0;
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM | (group ? TVIF_CHILDREN : 0);
    insert.item.pszText = section->name;
    insert.item.state = section->flags & SF_EXPANDED;
    insert.item.stateMask = TVIS_EXPANDED;
    insert.item.lParam = LPARAM(i);
    insert.item.cChildren = 1;
    ComponentItems[i] = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (group) {
      parent = ComponentItems[i];
      haveGroup = true;
    }
  }
  if (!haveGroup)
    SetWindowLongA(tree, GWL_STYLE, GetWindowLongA(tree, GWL_STYLE) & ~TVS_LINESATROOT);
}

void OnInitComponents(HWND page, const PageRecord& record) {
  ComponentItems =
      static_cast<HTREEITEM*>(GlobalAlloc(GPTR, (SectionCount() + 1) * sizeof(HTREEITEM)));
  LastHovered = -1;
  HWND tree = GetDlgItem(page, kTreeId);
  PreviousTreeProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComponentsTreeProc)));

  StateImages = CreateStateImages();
  TreeView_SetImageList(tree, StateImages, TVSIL_STATE);
  if (TreeView_GetItemHeight(tree) < 16) TreeView_SetItemHeight(tree, 16);

  HWND types = GetDlgItem(page, kTypesId);
  for (int32_t t = 0; t < kInstallTypeCount; ++t) {
    if (!InstallTypeDefined(t)) continue;
    const LRESULT at = SendMessageA(
        types, CB_ADDSTRING, 0,
        reinterpret_cast<LPARAM>(ExpandString(nullptr, LoadedHeader->installTypeNames[t])));
    SendMessageA(types, CB_SETITEMDATA, WPARAM(at), t);
  }
  const int textSet = HaveFixedInstallTypes() ? 0 : 2;
  SetItemTextRef(page, 21, record.params[textSet]);
  SetItemTextRef(page, 22, record.params[textSet + 1]);
  InsertItems(tree);
  if (HaveFixedInstallTypes()) {
    ShowWindow(types, SW_SHOW);
    FocusControl(types);
  } else {
    FocusControl(tree);
  }
}

void OnTypeChanged(int32_t t) {
  if ((HeaderFlags & HF_TREE_CUSTOM_ONLY) == 0) return;
  const int show = t == kCustomInstallType ? SW_SHOWNA : SW_HIDE;
  ShowWindow(Tree(), show);
  ShowWindow(GetDlgItem(PageWindow(), kTreeTextId), show);
}

void Refresh(bool selectionChanged, bool detectType) {
  HWND tree = Tree();
  RecomputeGroups();
  if (selectionChanged) RunCallback(CB_SELECTION_CHANGE);
  if (detectType) {
    const int32_t t = MatchInstallType(reinterpret_cast<void* const*>(ComponentItems));
    ApplyInstallType(t);
    SendDlgItemMessageA(PageWindow(), kTypesId, CB_SETCURSEL, WPARAM(ComboPositionOf(t)), 0);
    OnTypeChanged(t);
  }
  RecomputeGroups();
  for (uint32_t i = 0; i < SectionCount(); ++i) {
    if (ComponentItems[i] == nullptr) continue;
    SectionRecord* section = SectionAt(i);
    TreeView_Expand(tree, ComponentItems[i],
                    (section->flags & SF_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
    TVITEMA item = {};
    item.mask = TVIF_STATE;
    item.hItem = ComponentItems[i];
    item.state = TreeItemState(section->flags);
    item.stateMask = kTreeStateMask;
    if (section->flags & SF_NAME_CHANGED) {
      item.mask |= TVIF_TEXT;
      item.pszText = section->name;
      section->flags &= ~uint32_t(SF_NAME_CHANGED);
    }
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  InvalidateRect(tree, nullptr, TRUE);
  if (HaveSizeTexts())
    ShowSize(uint32_t(SumSelected(kSectionFieldSizeKb)), kRequiredSpaceId,
             -kRequiredSpaceLabel - 1);
}

void OnToggle(bool atMouse) {
  if (HeaderFlags & HF_TREE_READ_ONLY) return;
  if (!ToggleSection(ItemSectionIndex(Tree(), atMouse))) return;
  Refresh(true, (HeaderFlags & HF_TREE_CUSTOM_ONLY) == 0);
}

void OnTreeNotify(const NMHDR& header, LPARAM lParam) {
  if (header.code == NM_CLICK) {
    OnToggle(true);
  } else if (header.code == TVN_SELCHANGEDA) {
    const NMTREEVIEWA& change = *reinterpret_cast<NMTREEVIEWA*>(lParam);
    SendMessageA(header.hwndFrom, WM_WIZ_HOVER_ITEM, 0, change.itemNew.lParam);
  } else if (header.code == TVN_ITEMEXPANDEDA) {
    const NMTREEVIEWA& change = *reinterpret_cast<NMTREEVIEWA*>(lParam);
    if (SectionRecord* section = SectionAt(uint32_t(change.itemNew.lParam))) {
      if (change.action == TVE_EXPAND)
        section->flags |= SF_EXPANDED;
      else
        section->flags &= ~uint32_t(SF_EXPANDED);
    }
  }
}

void OnTypeChosen(HWND page) {
  HWND types = GetDlgItem(page, kTypesId);
  const LRESULT position = SendMessageA(types, CB_GETCURSEL, 0, 0);
  if (position == CB_ERR) return;
  LRESULT t = SendMessageA(types, CB_GETITEMDATA, WPARAM(position), 0);
  if (t == CB_ERR || !InstallTypeDefined(int32_t(t))) t = kCustomInstallType;
  ApplyInstallType(int32_t(t));
  SendMessageA(page, WM_WIZ_TYPE_CHANGED, 0, t);
  Refresh(true, false);
}

void OnLeaving() {
  DestroyStateImages();
  GlobalFree(ComponentItems);
  ComponentItems = nullptr;
}

}  // namespace

INT_PTR CALLBACK ComponentsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitComponents(page, *reinterpret_cast<PageRecord*>(lParam));
      break;
    case WM_WIZ_PAGE_SHOWN:
      Refresh(false, true);
      break;
    case WM_NOTIFY:
      if (wParam == kTreeId) OnTreeNotify(*reinterpret_cast<NMHDR*>(lParam), lParam);
      break;
    case WM_WIZ_TOGGLE_ITEM:
      OnToggle(false);
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == kTypesId && HIWORD(wParam) == CBN_SELCHANGE) OnTypeChosen(page);
      break;
    case WM_MOUSEMOVE:
      SendMessageA(Tree(), WM_MOUSEMOVE, 0, 0);
      break;
    case WM_WIZ_PAGE_LEAVING:
      OnLeaving();
      break;
    case WM_WIZ_REFRESH:
      Refresh(wParam != 0, lParam != 0);
      break;
    case WM_WIZ_TYPE_CHANGED:
      OnTypeChanged(int32_t(lParam));
      break;
  }
  return DialogColors(message, wParam, lParam);
}

}  // namespace kiln
