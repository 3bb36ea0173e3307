// What the browser dialog and its control site decide: closing, page
// message boxes, context menu and accelerator keys, the registry.
#include <gdk/gdkkeysyms.h>

#include "platform/registry/registry.h"
#include "tests/browserhost/browser_fixture.h"

namespace browsertest {
namespace {

class DialogHostTest : public BrowserTest {};

// A main window only hides on WM_CLOSE until SetClosing(true). The queued callbacks run inside
// DoModal's loop: the first posts a close, and the inner one, queued behind it, checks that the
// window is hidden yet still registered. It then sets the flag and closes again, which ends
// DoModal.
TEST_F(DialogHostTest, MainWindowOnlyHidesUntilItsClosingFlagIsSet) {
  CDialogIE main;
  main.SetMainWindow(true);
  bool hiddenButRegistered = false;
  platform::QueueOnInterfaceThread([&] {
    ::PostMessage(main.GetSafeHwnd(), WM_CLOSE, 0, 0);
    platform::QueueOnInterfaceThread([&] {
      hiddenButRegistered = !main.IsWindowVisible() && browserhost::IsBrowserDialogRegistered(&main) &&
                            IsWindow(main.GetSafeHwnd());
      main.SetClosing(true);
      ::PostMessage(main.GetSafeHwnd(), WM_CLOSE, 0, 0);
    });
  });
  EXPECT_EQ(main.DoModal(), IDCANCEL);
  EXPECT_TRUE(hiddenButRegistered);
  // After the real close, the dialog has left the registry of browser dialogs.
  EXPECT_FALSE(browserhost::IsBrowserDialogRegistered(&main));
}

TEST_F(DialogHostTest, ClosedRequestWindowLeavesTheRegistry) {
  CDialogIE* dialog = OpenDialog("");
  ASSERT_NE(dialog, nullptr);
  const HWND handle = dialog->GetSafeHwnd();
  // While the window lives, its handle maps to the dialog as a CImpIDispatch; after it closes, the
  // lookup gives null.
  ASSERT_EQ(FindHostDispatch(handle), static_cast<CImpIDispatch*>(dialog));
  ::PostMessage(handle, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(handle); }));
  EXPECT_EQ(FindHostDispatch(handle), nullptr);
}

// Window ids are compared case-sensitively: closing "abc" leaves "ABC" open.
TEST_F(DialogHostTest, CloseByIdMatchesExactly) {
  CDialogIE* lower = OpenDialog("");
  CDialogIE* upper = OpenDialog("");
  ASSERT_TRUE(lower && upper);
  lower->SetWindowId("abc");
  upper->SetWindowId("ABC");
  CloseBrowserDialogsById("abc");
  ASSERT_TRUE(WaitFor([] { return browserhost::FindBrowserDialogsById("abc").empty(); }));
  EXPECT_EQ(browserhost::FindBrowserDialogsById("ABC").size(), 1u);
}

constexpr const char* kBoxesPage = R"(<title>Boxes</title><script>
function boxes() {
  alert('hi');
  alert('');
  alert('a SECRET text');
  return [confirm('sure?'), confirm('really?')];
}
</script></head><body></body></html>)";

// The page raises five boxes, but only three appear. The empty alert is skipped, and so is the one
// whose text matches the filter "secret" despite its different letter case. The three queued
// answers cover the remaining boxes in order.
TEST_F(DialogHostTest, AlertAndConfirmGoThroughTheHostsFilterAndBoxes) {
  CDialogIE* dialog = OpenDialog(OwnPage("boxes.html", std::string(kHead) + kBoxesPage));
  ASSERT_NE(dialog, nullptr);
  dialog->MessageBoxFilter().push_back("secret");
  boxes_->QueueAnswer(IDOK);      // alert hi
  boxes_->QueueAnswer(IDOK);      // first confirm
  boxes_->QueueAnswer(IDCANCEL);  // second confirm
  // confirm gives true for IDOK and false for IDCANCEL.
  EXPECT_EQ(RunInPage(*dialog, "return boxes();"), "[true,false]");
  const auto shown = boxes_->Boxes();
  ASSERT_EQ(shown.size(), 3u);
  // The caption is "::" followed by the page title.
  EXPECT_EQ(shown[0].caption, "::Boxes");
  EXPECT_EQ(shown[0].text, "hi");
  EXPECT_EQ(shown[1].text, "sure?");
  EXPECT_EQ(shown[1].type & MB_TYPEMASK, MB_OKCANCEL);
}

// A window whose OnShowMessage deals with every page box itself.
class SilentDialog : public CDialogIE {
 public:
  // Answers every box itself with IDOK, so no scripted box appears and both confirms give true.
  bool OnShowMessage(HWND, const OLECHAR* text, const OLECHAR*, DWORD, const OLECHAR*, DWORD,
                     LRESULT* result) override {
    seen.push_back(text);
    *result = IDOK;
    return true;
  }
  std::vector<std::u16string> seen;
};

TEST_F(DialogHostTest, OnShowMessageHookTakesOverPageBoxes) {
  auto* dialog = new SilentDialog;
  ASSERT_NE(OpenDialog(OwnPage("boxes.html", std::string(kHead) + kBoxesPage), dialog), nullptr);
  EXPECT_EQ(RunInPage(*dialog, "return boxes();"), "[true,true]");
  EXPECT_TRUE(boxes_->Boxes().empty());
  // All five page boxes reach the hook, the empty and the filtered alerts included. Those two are
  // dropped only on the default path shown by the previous test.
  ASSERT_EQ(dialog->seen.size(), 5u);
  EXPECT_EQ(dialog->seen[0], u"hi");
}

// Counts the context menus its sites are asked for.
class CountingSite : public CCustomControlSite {
 public:
  // menus_ refers to the manager's counter, so every site the manager creates adds to one count.
  CountingSite(HWND container, platform::WebViewHost* events, int& menus)
      : CCustomControlSite(container, events), menus_(menus) {}
  // Counts the request, then leaves the decision to the base site.
  bool OnContextMenu() override {
    ++menus_;
    return CCustomControlSite::OnContextMenu();
  }

 private:
  int& menus_;
};

class CountingOccManager : public CCustomOccManager {
 public:
  // Every control created while this manager is installed gets a CountingSite.
  std::unique_ptr<CCustomControlSite> CreateSite(HWND container,
                                                 platform::WebViewHost* events) override {
    return std::make_unique<CountingSite>(container, events, menus);
  }
  int menus = 0;
};

TEST_F(DialogHostTest, RightClickShowsNoMenuAndAcceleratorsAreConsumed) {
  CountingOccManager manager;
  AfxEnableControlContainer(&manager);
  CDialogIE* dialog = OpenDialog(OwnPage("keys.html", std::string(kHead) +
                                         "<script>window.keys = []; document.addEventListener('keydown', "
                                         "(e) => window.keys.push(e.key));</script>"
                                         "</head><body style='height:400px'>text</body></html>"));
  // The counting manager is installed only around the creation of this dialog; nullptr restores
  // the default for later dialogs.
  AfxEnableControlContainer(nullptr);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitFor([&] { return dialog->Window().IsVisible(); }));
  // Button 3 is the right button; the wait shows that the click reached the site once.
  dialog->Browser()->SendClickForTest(40, 40, 3);
  ASSERT_TRUE(WaitFor([&] { return manager.menus == 1; }));

  // Keys the host consumes never reach the page; the others do.
  struct Case {
    unsigned keyval;
    bool ctrl;
    const char* seenAs;  // null when consumed
  };
  // F5, Ctrl+P, Ctrl+O and Ctrl+N are consumed by the host; Ctrl+C, q and F4 reach the page.
  static constexpr Case kCases[] = {
      {GDK_KEY_F5, false, nullptr}, {GDK_KEY_p, true, nullptr},  {GDK_KEY_o, true, nullptr},
      {GDK_KEY_n, true, nullptr},   {GDK_KEY_c, true, "c"},      {GDK_KEY_q, false, "q"},
      {GDK_KEY_F4, false, "F4"},
  };
  for (const Case& c : kCases) {
    // Clears the page's key log before each key.
    RunInPage(*dialog, "window.keys = []; return 1;");
    dialog->Browser()->SendKeyForTest(c.keyval, c.ctrl);
    dialog->Browser()->SendKeyForTest(GDK_KEY_z, false);  // a marker that always arrives
    // Waiting for the z sent after the key relies on keys arriving in order, so a key that was not
    // consumed is already logged by then.
    ASSERT_TRUE(WaitFor([&] {
      return RunInPage(*dialog, "return window.keys.indexOf('z') >= 0;") == "true";
    })) << "key " << c.keyval;
    const std::string keys = RunInPage(*dialog, "return window.keys;");
    if (c.seenAs == nullptr) {
      EXPECT_EQ(keys, R"(["z"])") << "key " << c.keyval << " ctrl " << c.ctrl;
    } else {
      EXPECT_EQ(keys, std::string("[\"") + c.seenAs + R"(","z"])") << "key " << c.keyval;
    }
  }
}

}  // namespace
}  // namespace browsertest

namespace browsertest {
namespace {

// Constructing a CDialogIE reads the ie version from bookshelf.ini and writes it as a REG_DWORD
// under FEATURE_BROWSER_EMULATION in the sandboxed registry. It also adds a version_check entry to
// the ini file.
TEST_F(DialogHostTest, ConstructionWritesBrowserEmulationAndVersionCheck) {
  sandbox_.WriteFile("system/bookshelf.ini", "[ie]\nversion=11001\n");
  {
    // The dialog is destroyed at once, so construction alone must have done the writes.
    CDialogIE dialog;
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE,
                        "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
                        "FEATURE_BROWSER_EMULATION",
                        &key),
            0);
  DWORD type = 0;
  std::uint32_t value = 0;
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "bookshelf", &type, &value, &size), 0);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 11001u);
  EXPECT_NE(sandbox_.ReadFile("system/bookshelf.ini").find("version_check="), std::string::npos);
}

}  // namespace
}  // namespace browsertest
