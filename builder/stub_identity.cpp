#include "builder/stub_identity.h"

#include <algorithm>
#include <cctype>

#include "builder/bytes.h"
#include "builder/pe_resources.h"

namespace kiln::builder {

namespace {

constexpr uint16_t kVersionType = 16;
constexpr uint16_t kManifestType = 24;
// Windows looks for the manifest of an executable under resource id 1.
constexpr uint16_t kFirstResource = 1;

// `text` with the characters XML gives a meaning escaped.
std::string XmlText(const std::string& text) {
  std::string out;
  // Each input character is looked at once, so the ampersand of an inserted escape is not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An assembly name: letters, digits and dots only ("Kiln Demo" ->
// "KilnDemo.Setup").
std::string AssemblyName(const std::string& name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') out += c;
  // A name that leaves nothing, such as "---", becomes "Kiln.Setup", so the identity never starts
  // with the dot.
  return (out.empty() ? "Kiln" : out) + ".Setup";
}

std::string Dotted(const std::vector<uint16_t>& numbers) {
  std::string out;
  for (uint16_t n : numbers) out += (out.empty() ? "" : ".") + std::to_string(n);
  return out;
}

// UTF-8 -> UTF-16LE code units (a malformed byte becomes U+FFFD).
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length of the sequence: 110 means two bytes, 1110
    // three, 11110 four. A byte that can only continue a sequence gets 0.
    const int length = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    // Also catches a sequence cut off by the end of the text. Only one byte is skipped, so E2 82
    // at the end yields two replacement characters.
    if (length == 0 || i + length > text.size()) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // The mask drops the length bits of the first byte, and each further byte adds six bits: E2 82
    // AC starts as 2, becomes 0x82 and ends as 0x20AC, the euro sign.
    uint32_t point = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = point << 6 | (text[i + k] & 0x3F);
    if (point >= 0x10000) {
      // Points beyond 16 bits take a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
      // 0xD83D and 0xDE00.
      point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (point >> 10));
      out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
    i += length;
  }
  return out;
}

// A version-resource node: length, value length, type, key, padding to 32
// bits, value, padding, children. The length is filled in at the end.
class VersionNode {
 public:
  // Length and value length start as 0 at offsets 0 and 2, to be patched later, and the type is at
  // 4. The key "FileVersion" with its zero takes 24 bytes from offset 6, so Align pads from 30 to
  // 32.
  VersionNode(const std::u16string& key, uint16_t type) {
    Put16(0);
    Put16(0);
    Put16(type);
    PutText(key);
    Align();
  }
  // Call it at most once and before Child, because the value belongs between the key and the
  // children.
  void TextValue(const std::u16string& value) {
    PutU16At(2, static_cast<uint16_t>(value.size() + 1));  // in characters, with the zero
    PutText(value);
    Align();
  }
  void BinaryValue(const std::vector<uint8_t>& value) {
    // Counted in bytes here, where TextValue counts characters.
    PutU16At(2, static_cast<uint16_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    Align();
  }
  // Copies the child as it is now, so a child must have its value and its own children first. It
  // lands on a multiple of 4, which keeps the padding inside it right in the parent too.
  void Child(const VersionNode& child) {
    const std::vector<uint8_t> done = child.Done();
    bytes_.insert(bytes_.end(), done.begin(), done.end());
    Align();
  }
  // Patches the length into a copy, low byte first, and leaves the node itself as it was.
  std::vector<uint8_t> Done() const {
    std::vector<uint8_t> out = bytes_;
    // The length leaves out the padding after the last child.
    size_t length = out.size();
    out[0] = static_cast<uint8_t>(length);
    out[1] = static_cast<uint8_t>(length >> 8);
    return out;
  }

 private:
  void Put16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void PutU16At(size_t at, uint16_t v) {
    bytes_[at] = static_cast<uint8_t>(v);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PutText(const std::u16string& text) {
    for (char16_t c : text) Put16(c);
    Put16(0);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }

  // The node from its length word on; the constructor and each method that adds to it leave the
  // size a multiple of 4.
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Gives exactly four numbers for any text: "1.2.3-beta" is 1, 2, 3, 0, an empty text is four
// zeros, and a missing part counts as 0, so "1..2" is 1, 0, 2, 0.
std::vector<uint16_t> VersionNumbers(const std::string& version) {
  std::vector<uint16_t> numbers;
  size_t at = 0;
  while (numbers.size() < 4) {
    uint32_t n = 0;
    // Stops at 65535, the most a 16-bit part holds, at every digit, so n * 10 cannot overflow:
    // "70000" becomes 65535.
    while (at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])))
      n = std::min<uint32_t>(65535, n * 10 + (version[at++] - '0'));
    numbers.push_back(static_cast<uint16_t>(n));
    // A part that is more than a number ("0-beta") ends the numbers.
    if (at >= version.size() || version[at] != '.') break;
    ++at;
  }
  numbers.resize(4, 0);
  return numbers;
}

// Written without indentation, as the stub's own is, so that an
// installer's manifest usually fits where the stub's stands.
std::string ManifestXml(const StubIdentity& identity, uint16_t machine) {
  const std::string arch = machine == 0x8664 ? "amd64" : "X86";
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
             "<assemblyIdentity version=\"") +
         Dotted(VersionNumbers(identity.version)) + "\" processorArchitecture=\"" + arch +
         "\" name=\"" + XmlText(AssemblyName(identity.name)) +
         "\" type=\"win32\"/>"
         "<description>" +
         XmlText(identity.name) +
         " Setup</description>"
         "<dependency>"
         "<dependentAssembly>"
         "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
         "version=\"6.0.0.0\" processorArchitecture=\"" +
         arch +
         "\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
         "</dependentAssembly>"
         "</dependency>"
         "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"
         "<security>"
         "<requestedPrivileges>"
         "<requestedExecutionLevel level=\"" +
         (identity.administrator ? "requireAdministrator" : "asInvoker") +
         "\"/>"
         "</requestedPrivileges>"
         "</security>"
         "</trustInfo>"
         "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"
         "<application>"
         "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"
         "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
         "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
         "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
         "</application>"
         "</compatibility>"
         "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"
         "<windowsSettings>"
         "<dpiAware "
         "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"
         "<longPathAware "
         "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"
         "</windowsSettings>"
         "</application>"
         "</assembly>\n";
}

std::vector<uint8_t> VersionBlock(const StubIdentity& identity) {
  const std::vector<uint16_t> v = VersionNumbers(identity.version);
  const uint32_t high = uint32_t(v[0]) << 16 | v[1], low = uint32_t(v[2]) << 16 | v[3];
  std::vector<uint8_t> fixed(52, 0);
  // Thirteen 32-bit words fill the 52 bytes. The high and low pair stands twice, for the file
  // version and then the product version.
  const uint32_t words[13] = {0xFEEF04BD, 0x00010000, high, low, high, low, 0x3F,
                              0,          0x00040004, 1,    0,   0,    0};
  for (int i = 0; i < 13; ++i) PutU32(fixed.data() + 4 * i, words[i]);

  VersionNode table(u"040904B0", 1);  // US English, Unicode
  // A version such as "1.2-beta" stays as written in ProductVersion, while FileVersion shows the
  // numbers taken from it, 1.2.0.0.
  const std::pair<const char16_t*, std::string> strings[] = {
      {u"CompanyName", identity.publisher},
      {u"FileDescription", identity.name + " Setup"},
      {u"FileVersion", Dotted(v)},
      {u"ProductName", identity.name},
      {u"ProductVersion", identity.version.empty() ? Dotted(v) : identity.version},
  };
  for (const auto& [key, value] : strings) {
    // An empty value, such as a missing publisher, leaves its string out altogether.
    if (value.empty()) continue;
    VersionNode string(key, 1);
    string.TextValue(Utf16(value));
    table.Child(string);
  }
  VersionNode stringInfo(u"StringFileInfo", 1);
  stringInfo.Child(table);
  VersionNode translation(u"Translation", 0);
  // The language and code page of the table key "040904B0" as two little-endian words, 0x0409 and
  // 0x04B0; the key and these bytes have to change together.
  translation.BinaryValue({0x09, 0x04, 0xB0, 0x04});
  VersionNode varInfo(u"VarFileInfo", 1);
  varInfo.Child(translation);
  VersionNode root(u"VS_VERSION_INFO", 0);
  root.BinaryValue(fixed);
  root.Child(stringInfo);
  root.Child(varInfo);
  return root.Done();
}

// The architecture in the manifest comes from the stub's own header, so 32-bit and 64-bit stubs
// each get a matching one.
void ApplyIdentity(std::vector<uint8_t>& stub, const StubIdentity& identity) {
  const std::string manifest = ManifestXml(identity, MachineOf(stub));
  ReplaceResource(stub, kManifestType, kFirstResource,
                  std::vector<uint8_t>(manifest.begin(), manifest.end()));
  ReplaceResource(stub, kVersionType, kFirstResource, VersionBlock(identity));
}

void ApplyIcon(std::vector<uint8_t>& stub, const std::vector<uint8_t>& ico) {
  constexpr uint16_t kIconType = 3, kIconGroupType = 14, kStubIconGroup = 103;
  // An .ico entry and a group entry share their first 12 bytes. After them the .ico has a 4-byte
  // file offset, the group a 2-byte resource id, hence 16 and 14.
  constexpr size_t kDirSize = 6, kIcoEntrySize = 16, kGroupEntrySize = 14;
  if (ico.size() < kDirSize || GetU16(ico.data()) != 0 || GetU16(ico.data() + 2) != 1)
    throw PeFormatError("the icon is no .ico file");
  const size_t count = GetU16(ico.data() + 4);
  if (ico.size() < kDirSize + count * kIcoEntrySize)
    throw PeFormatError("the icon's directory runs past its end");
  // A copy of the stub's group; the entries are changed in it, and it is written back after the
  // last image.
  std::vector<uint8_t> group = ResourceBytes(stub, kIconGroupType, kStubIconGroup);
  if (group.size() < kDirSize) throw PeFormatError("the stub's icon group is malformed");
  const size_t groupCount = GetU16(group.data() + 4);
  if (group.size() < kDirSize + groupCount * kGroupEntrySize)
    throw PeFormatError("the stub's icon group is malformed");
  for (size_t g = 0; g < groupCount; ++g) {
    uint8_t* entry = group.data() + kDirSize + g * kGroupEntrySize;
    // A side is stored in one byte, in which 0 stands for 256; this number is only for the message
    // below.
    const unsigned side = entry[0] ? entry[0] : 256;
    const uint8_t* image = nullptr;
    for (size_t i = 0; i < count && !image; ++i) {
      const uint8_t* candidate = ico.data() + kDirSize + i * kIcoEntrySize;
      // Width and height are compared as stored and the first match wins, whatever its colour
      // depth; sizes that the stub's group lacks are ignored.
      if (candidate[0] == entry[0] && candidate[1] == entry[1]) image = candidate;
    }
    if (!image)
      throw PeFormatError("the icon has no " + std::to_string(side) + "x" + std::to_string(side) +
                          " image; it needs the sizes the stub's icon has (48, 32 and 16 pixels)");
    const uint32_t size = GetU32(image + 8), offset = GetU32(image + 12);
    // With the offset checked first the subtraction cannot wrap, whereas a 32-bit sum of offset
    // and size could and would let a bad entry pass.
    if (offset > ico.size() || size > ico.size() - offset)
      throw PeFormatError("an image of the icon runs past its end");
    // The image takes over the id the group entry already has, so that field of the entry stays
    // valid.
    const uint16_t id = GetU16(entry + 12);
    ReplaceResource(stub, kIconType, id,
                    std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + size));
    // Colours, planes, bits per pixel and size as the .ico says them.
    std::copy(image + 2, image + 12, entry + 2);
  }
  ReplaceResource(stub, kIconGroupType, kStubIconGroup, group);
}

}  // namespace kiln::builder
