// The "FrameGrabberConfig" template as it is stored in the DLL's resources: every field the
// dialog is built from, read back from the extended template's bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_library.h"

namespace {

// Reads the fields of an extended dialog template in the order they are stored.
class TemplateReader {
 public:
  // The reader keeps the pointer without copying, so the bytes must stay valid for as long as it
  // is used.
  TemplateReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Turns false at the first read that would pass the end and stays false, so a parser may read on
  // and check once afterwards.
  bool ok() const { return ok_; }
  uint16_t Word() { return Read<uint16_t>(); }
  uint32_t Dword() { return Read<uint32_t>(); }
  int16_t Short() { return Read<int16_t>(); }
  uint8_t Byte() { return Read<uint8_t>(); }
  // Rounds the offset from the template's start up to a multiple of four: 26 becomes 28, and 28
  // stays 28.
  void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }

  // A text, or "#n" for an ordinal (0xFFFF followed by n).
  std::string NameOrOrdinal() {
    // The first word decides the form: 0 is an empty text, 0xFFFF announces an ordinal, and
    // anything else is already the first character, which is why the loop starts from it.
    const uint16_t first = Word();
    std::string text;
    if (first == 0xFFFF) return text.append("#").append(std::to_string(Word()));
    // Each 16-bit character is cut to its low byte, enough for the ASCII texts expected here. At
    // the end of the data Word() returns 0, which also ends the loop.
    for (uint16_t c = first; ok_ && c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }

 private:
  template <typename T>
  T Read() {
    T value{};
    // A read that does not fit yields zero and leaves the position alone. With two bytes left a
    // Dword() fails and a following Word() still succeeds, but ok_ keeps the failure.
    if (at_ + sizeof(T) > size_) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, bytes_ + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Positions and sizes are in dialog units, as the template stores them, not pixels.
struct ExpectedControl {
  uint32_t id;
  std::string windowClass;  // upper case
  std::string text;
  int16_t x, y, cx, cy;
  uint32_t style;
};

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;

// In tab order.
const ExpectedControl kControls[] = {
    {1, "BUTTON", "OK", 118, 36, 56, 14, kChild | BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP},
    {2, "BUTTON", "Cancel", 118, 62, 56, 14, kChild | BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP},
    {1000, "BUTTON", "Current Camera File", 4, 0, 176, 32, kChild | BS_GROUPBOX | WS_GROUP},
    {1001, "STATIC", "", 8, 8, 168, 20, kChild | SS_LEFT | WS_GROUP},
    {1002, "BUTTON", "Select Camera File", 8, 36, 60, 28,
     kChild | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | WS_GROUP | WS_TABSTOP},
    {1003, "BUTTON", "Log On", 10, 68, 43, 9, kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
};

// The class stays as stored, so it may be "#128" here; ClassName brings it to the form of the
// expected table.
struct ParsedControl {
  uint32_t exStyle = 0, style = 0, id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string windowClass, text;
};

// The font fields keep their zero or empty defaults when the style lacks DS_SETFONT.
struct ParsedTemplate {
  uint16_t version = 0, signature = 0;
  uint32_t exStyle = 0, style = 0;
  uint16_t count = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, windowClass, title;
  uint16_t pointSize = 0, weight = 0;
  uint8_t italic = 0, charset = 0;
  std::string face;
  std::vector<ParsedControl> controls;
  bool complete = false;
};

// The format has no field tags, so the order of the reads is the layout: one read left out or of
// the wrong width shifts everything after it.
ParsedTemplate ParseTemplate(const uint8_t* bytes, size_t size) {
  TemplateReader r(bytes, size);
  ParsedTemplate t;
  t.version = r.Word();
  t.signature = r.Word();
  r.Dword();  // help id
  t.exStyle = r.Dword();
  t.style = r.Dword();
  t.count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  t.menu = r.NameOrOrdinal();
  t.windowClass = r.NameOrOrdinal();
  t.title = r.NameOrOrdinal();
  // The font block is stored only with this style bit; reading it regardless would take the first
  // control's bytes for a font.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Word();
    t.weight = r.Word();
    t.italic = r.Byte();
    t.charset = r.Byte();
    t.face = r.NameOrOrdinal();
  }
  // Checking ok() stops a truncated template from adding an empty control for every remaining
  // count, up to 65535.
  for (uint16_t i = 0; i < t.count && r.ok(); ++i) {
    // Each control starts on a four-byte boundary, while the texts before it end on any even
    // offset.
    r.AlignDword();
    ParsedControl c;
    r.Dword();  // help id
    c.exStyle = r.Dword();
    c.style = r.Dword();
    c.x = r.Short();
    c.y = r.Short();
    c.cx = r.Short();
    c.cy = r.Short();
    c.id = r.Dword();
    c.windowClass = r.NameOrOrdinal();
    c.text = r.NameOrOrdinal();
    // The count is in bytes of creation data, which must be skipped for the next control to be
    // found.
    const uint16_t extra = r.Word();
    for (uint16_t b = 0; b < extra; ++b) r.Byte();
    t.controls.push_back(c);
  }
  t.complete = r.ok();
  return t;
}

// A predefined class may be stored by name or by its ordinal; both make the same control.
std::string ClassName(std::string stored) {
  if (stored == "#128") return "BUTTON";
  if (stored == "#130") return "STATIC";
  // Window class names ignore case, so "Button" has to equal the table's "BUTTON". The unsigned
  // cast keeps toupper within its defined range.
  for (char& c : stored) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return stored;
}

// Parses the template afresh for each test; a failed assertion in SetUp keeps the test body from
// running on a partial result.
class DialogTemplateTest : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(driver_.loaded());
    HRSRC found = FindResourceA(driver_.module(), "FrameGrabberConfig", RT_DIALOG);
    ASSERT_NE(found, nullptr) << "no dialog resource named FrameGrabberConfig";
    // The pointer leads into the loaded module's own memory, so nothing is freed, and
    // ParseTemplate copies out what the tests use.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(driver_.module(), found)));
    ASSERT_NE(bytes, nullptr);
    parsed_ = ParseTemplate(bytes, SizeofResource(driver_.module(), found));
    ASSERT_TRUE(parsed_.complete) << "template ends before its last control";
  }
  ParsedTemplate parsed_;
};

TEST_F(DialogTemplateTest, HeaderIsTheExtendedModalPopupWithItsFont) {
  EXPECT_EQ(parsed_.version, 1);
  EXPECT_EQ(parsed_.signature, 0xFFFF) << "not an extended template";
  // Equality rather than a mask test, so an additional style bit fails as well as a missing one.
  EXPECT_EQ(parsed_.style, static_cast<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME |
                                                 DS_3DLOOK | DS_SETFONT))
      << std::hex << parsed_.style << ": no system menu, no centring";
  EXPECT_EQ(parsed_.exStyle, static_cast<uint32_t>(WS_EX_DLGMODALFRAME));
  EXPECT_EQ(parsed_.x, 0);
  EXPECT_EQ(parsed_.y, 0);
  EXPECT_EQ(parsed_.cx, 181);
  EXPECT_EQ(parsed_.cy, 79);
  EXPECT_EQ(parsed_.menu, "");
  EXPECT_EQ(parsed_.windowClass, "");
  EXPECT_EQ(parsed_.title, "Frame Grabber Settings");
  EXPECT_EQ(parsed_.pointSize, 8);
  EXPECT_EQ(parsed_.weight, 0);
  EXPECT_EQ(parsed_.italic, 0);
  EXPECT_EQ(parsed_.charset, 1);
  EXPECT_EQ(parsed_.face, "MS Sans Serif");
  // The control tests visit only the table's indices, so this count is what catches a surplus
  // control in the template.
  EXPECT_EQ(parsed_.count, std::size(kControls));
}

// The parameter is an index into both kControls and the parsed controls, which ties each
// expectation to its place in the tab order.
class DialogControlTest : public DialogTemplateTest,
                          public ::testing::WithParamInterface<size_t> {};

TEST_P(DialogControlTest, ControlIsAtItsPlaceInTabOrder) {
  const size_t index = GetParam();
  // Ends the test before the indexing below when the template holds fewer controls than the table.
  ASSERT_LT(index, parsed_.controls.size());
  const ExpectedControl& want = kControls[index];
  const ParsedControl& got = parsed_.controls[index];
  EXPECT_EQ(got.id, want.id);
  EXPECT_EQ(ClassName(got.windowClass), want.windowClass);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.cx, want.cx);
  EXPECT_EQ(got.cy, want.cy);
  EXPECT_EQ(got.style, want.style) << std::hex << got.style << " vs " << want.style;
  EXPECT_EQ(got.exStyle, 0u);
}

INSTANTIATE_TEST_SUITE_P(TabOrder, DialogControlTest,
                         ::testing::Range<size_t>(0, std::size(kControls)),
                         [](const auto& info) {
                           // Test names must be unique within the suite, which the distinct
                           // control ids provide: index 3 becomes "Control1001".
                           return "Control" + std::to_string(kControls[info.param].id);
                         });

}  // namespace
