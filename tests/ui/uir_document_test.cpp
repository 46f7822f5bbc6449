#include "ui/uir_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

gc::UirDocument LoadDoc(const std::string& json, std::map<int32_t, std::string> records = {}) {
  std::string pack = gc::WriteUirContainer(json, records);
  gc::UirContainer c;
  EXPECT_TRUE(gc::UirUsable(gc::ParseUirContainer(pack.data(), pack.size(), &c)));
  gc::UirDocument d;
  d.Load(c);
  return d;
}

const char kLayout[] = R"({
  "cfg": {
    "Win": {
      "Btn": {"id": 1001, "size": [-61, 14, 46, 36], "real": 5.0, "text": "7",
              "three": [1, 2, 3], "five": [1, 2, 3, 4, 5], "pt": [3, -4], "pt3": [1, 2, 3],
              "mixed": [1.9, "12", true, null], "notarray": 4, "bc": [255, 128, 1]}
    }
  },
  "res": {"images": [{"id": 7, "name": "a.png"}, {"id": "9", "name": "b.png"}],
          "fonts": [{"id": 8.7, "name": "f.json"}, {"id": 99, "name": "missing.json"}]}
})";

TEST(UirDocumentTest, FindSkipsEmptySegments) {
  gc::UirDocument d = LoadDoc(kLayout);
  const JValue* clean = d.Find("Win/Btn", nullptr);
  ASSERT_NE(clean, nullptr);
  for (const char* path : {"/Win/Btn", "Win/Btn/", "Win//Btn", "//Win///Btn//"}) {
    EXPECT_EQ(d.Find(path, nullptr), clean) << path;
  }
  EXPECT_EQ(d.Find("Win/Nope", nullptr), nullptr);
  EXPECT_EQ(d.Find("Win/Btn/id/deeper", nullptr), nullptr);
  EXPECT_EQ(d.Find("win/Btn", nullptr), nullptr);  // case-sensitive
  EXPECT_EQ(d.Find("", clean), clean);               // empty path: the start node
  EXPECT_EQ(d.Find("/", clean), clean);
  const JValue* win = d.Find("Win", nullptr);
  EXPECT_EQ(d.Find("Btn", win), clean);  // relative to a node found earlier
}

TEST(UirDocumentTest, ValueConversions) {
  gc::UirDocument d = LoadDoc(kLayout);
  const JValue* b = d.Find("Win/Btn", nullptr);
  EXPECT_EQ(d.GetInt("id", b), 1001);
  EXPECT_EQ(d.GetInt("real", b), 0);  // 5.0 is not a JSON integer
  EXPECT_EQ(d.GetInt("text", b), 0);
  EXPECT_EQ(d.GetInt("missing", b), 0);

  gc::UirRect r = d.GetRect("size", b);
  EXPECT_EQ(r.v[0], -61);
  EXPECT_EQ(r.v[1], 14);
  EXPECT_EQ(r.v[2], 46);
  EXPECT_EQ(r.v[3], 36);
  struct Case { const char* path; int expect[4]; };
  const Case rects[] = {
      {"three", {0, 0, 0, 0}}, {"five", {0, 0, 0, 0}}, {"notarray", {0, 0, 0, 0}},
      {"missing", {0, 0, 0, 0}}, {"mixed", {1, 12, 1, 0}},  // elements go through ToInt
  };
  for (const Case& c : rects) {
    gc::UirRect got = d.GetRect(c.path, b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], c.expect[i]) << c.path << " " << i;
  }
  gc::UirPoint p = d.GetPoint("pt", b);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -4);
  p = d.GetPoint("pt3", b);
  EXPECT_EQ(p.x + p.y, 0);
  EXPECT_EQ(d.GetColor("bc", b), 255u + 128u * 256u + 65536u);
  EXPECT_EQ(d.GetColor("pt", b), 0u);
  EXPECT_EQ(d.GetColor("missing", b), 0u);
}

TEST(UirDocumentTest, RecordTableFollowsResByCategory) {
  gc::UirDocument d = LoadDoc(kLayout, {{7, "img7"}, {8, "font8"}, {9, "img9"}, {10, "unlisted"}});
  std::string out = "stale";
  EXPECT_TRUE(d.GetBlob("images", 7, out));
  EXPECT_EQ(out, "img7");
  EXPECT_TRUE(d.GetBlob("images", 9, out));  // decimal-string id
  EXPECT_EQ(out, "img9");
  EXPECT_TRUE(d.GetBlob("fonts", 8, out));  // real id truncated
  EXPECT_EQ(out, "font8");
  EXPECT_FALSE(d.GetBlob("fonts", 7, out));  // an image id through the fonts category
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.GetBlob("images", 10, out));  // record no "res" entry lists
  EXPECT_FALSE(d.GetBlob("fonts", 99, out));   // listed, no record
  EXPECT_FALSE(d.GetBlob("Images", 7, out));   // category names are case-sensitive
}

TEST(UirDocumentTest, InvalidJsonLoadsEmptyAndNulPaddingIsIgnored) {
  gc::UirDocument bad = LoadDoc("{\"cfg\": {\"Win\": ", {{7, "x"}});
  EXPECT_EQ(bad.Find("", nullptr), nullptr);
  EXPECT_EQ(bad.GetInt("Win/id", nullptr), 0);
  std::string out;
  EXPECT_FALSE(bad.GetBlob("images", 7, out));

  gc::UirDocument padded = LoadDoc(std::string("{\"cfg\":{\"W\":{\"id\":3}}}\n") + '\0' + '\0' + "garbage");
  EXPECT_EQ(padded.GetInt("W/id", nullptr), 3);
}

TEST(UirDocumentTest, FontDescriptions) {
  gc::UirFontDesc bold = gc::ParseUirFontDesc("{\"Weight\":700}");
  EXPECT_EQ(bold.weight, 700);
  EXPECT_EQ(bold.height, 0);
  EXPECT_TRUE(bold.face.empty());
  gc::UirFontDesc null_desc = gc::ParseUirFontDesc("null");
  EXPECT_EQ(null_desc.weight, 0);
  gc::UirFontDesc full = gc::ParseUirFontDesc(
      "{\"Height\":-16,\"CharSet\":134,\"PitchAndFamily\":34,\"FaceName\":\"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91\"}");
  EXPECT_EQ(full.height, -16);
  EXPECT_EQ(full.char_set, 134);
  EXPECT_EQ(full.pitch_and_family, 34);
  EXPECT_EQ(full.face, "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91");
  // 31 characters fit the logical font's face field; 32 cannot name a real face.
  std::string f31(31, 'a'), f32(32, 'a');
  EXPECT_EQ(gc::ParseUirFontDesc("{\"FaceName\":\"" + f31 + "\"}").face, f31);
  gc::UirFontDesc long_face = gc::ParseUirFontDesc("{\"FaceName\":\"" + f32 + "\",\"Weight\":700}");
  EXPECT_TRUE(long_face.face.empty());
  EXPECT_EQ(long_face.weight, 700);  // the other members still apply
}

// The compiled-in pack: every window the setup program opens and the ids and
// placements its windows rely on.
TEST(UirDocumentTest, BuiltSkinPackHasEverySetupNode) {
  const char* bin = std::getenv("GC_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  std::ifstream f(std::string(bin) + "/skin/skin.uir", std::ios::binary);
  ASSERT_TRUE(f) << "skin pack not built";
  std::string pack((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  gc::UirContainer c;
  ASSERT_EQ(gc::ParseUirContainer(pack.data(), pack.size(), &c), gc::UirParseStatus::kOk);
  gc::UirDocument d;
  d.Load(c);
  for (const char* win : {"MainWindow", "ProcessWindow", "InstallProcessWnd", "SuccessWindow",
                          "InstallSuccessWnd", "InstallFailWnd", "UninstallWindow",
                          "UninstalledWindow", "FloatWnd"}) {
    EXPECT_NE(d.Find(win, nullptr), nullptr) << win;
  }
  struct Node { const char* path; int id; int size[4]; };
  const Node nodes[] = {
      {"MainWindow/SysBtns/Close", 1000, {-61, 14, 46, 36}},
      {"InstallFailWnd/SysBtns/Close", 4563, {-61, 14, 46, 36}},
      {"MainWindow/InStall", 1001, {}},
      {"MainWindow/CheckBoxAgree", 1002, {}},
      {"MainWindow/CheckBoxDesktop", 1003, {}},
      {"MainWindow/CheckBoxStartMenu", 1003, {}},
      {"MainWindow/CheckBoxTaskbar", -1, {318, -111, 210, 24}},
      {"MainWindow/ButtonBrowser", 1005, {}},
      {"MainWindow/ButtonOption", 1009, {}},
      {"MainWindow/LisenceButton", 1010, {}},
      {"UninstallWindow/ButtonOK", 1001, {}},
      {"MainWindow/CheckBoxUninstallMnq", 1003, {}},
      {"MainWindow/CheckBoxDeleteVMDK", 1002, {}},
      {"UninstalledWindow/ButtonOK", 1002, {}},
      {"SuccessWindow/Button1", 2001, {-303, 141, 194, 67}},
      {"FloatWnd/EditBox4", -1, {129, 148, 480, 50}},
  };
  for (const Node& n : nodes) {
    const JValue* node = d.Find(n.path, nullptr);
    ASSERT_NE(node, nullptr) << n.path;
    if (n.id >= 0) {
      EXPECT_EQ(d.GetInt("id", node), n.id) << n.path;
    }
    gc::UirRect r = d.GetRect("size", node);
    if (n.size[2]) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(r.v[i], n.size[i]) << n.path;
    } else {
      EXPECT_GT(r.v[2], 0) << n.path;  // laid out
    }
  }
  for (const char* path :
       {"MainWindow/title", "MainWindow/logo", "MainWindow/EditBoxPath", "MainWindow/ButtonChoose",
        "MainWindow/LabelChoose", "MainWindow/LabelPath", "MainWindow/LabelCheck",
        "UninstallWindow/Label2", "UninstallWindow/Panel1", "UninstallWindow/ButtonCancel",
        "InstallProcessWnd/hot", "InstallProcessWnd/tip", "InstallProcessWnd/tipprocesswnd",
        "InstallProcessWnd/setupprocess", "ProcessWindow/Label2", "ProcessWindow/Panel1",
        "ProcessWindow/Label1", "ProcessWindow/Progress1", "InstallSuccessWnd/logo",
        "InstallSuccessWnd/L_logo", "InstallSuccessWnd/L_softtitle", "InstallSuccessWnd/check",
        "InstallFailWnd/errorlogo", "InstallFailWnd/L_error", "InstallFailWnd/L_errorinfo",
        "UninstalledWindow/Label2", "UninstalledWindow/Panel1", "UninstalledWindow/Panel2",
        "UninstalledWindow/LabelTKS", "FloatWnd/Check1", "FloatWnd/Check2", "FloatWnd/Check3",
        "FloatWnd/Check4", "FloatWnd/Check5", "FloatWnd/Labeltag1", "FloatWnd/Labeltag2",
        "FloatWnd/Labeltag3", "FloatWnd/Labeltag4", "FloatWnd/EditBox1", "FloatWnd/EditBox2",
        "FloatWnd/EditBox3"}) {
    EXPECT_NE(d.Find(path, nullptr), nullptr) << path;
  }
  // The success and failure windows share the install button's node.
  gc::UirRect install = d.GetRect("MainWindow/InStall/size", nullptr);
  EXPECT_GT(install.v[2], 0);
  EXPECT_NE(d.Find("MainWindow/InStall/Text/normal", nullptr), nullptr);
}

}  // namespace
