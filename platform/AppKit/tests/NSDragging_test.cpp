/*
 * Checks how AppKit::DragSession turns pointer positions into calls on the views below them, and
 * what a drop reports back to the source. Recording views append each call to one string and
 * answer with values the test sets, so a whole sequence is checked with a single comparison. The
 * tests hand window, point, pasteboard and source mask straight to the session, without mouse
 * events. A session remembers the view it entered from one Update to the next, until the pointer
 * leaves it or Exit or Drop ends the drag.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace AppKitTest;

namespace {

// A destination that writes down every call it gets, answering as it is told.
class RecordingDestination : public NSView, public NSDraggingDestination {
  NS_DECLARE_CLASS(RecordingDestination, NSView)

public:
  NSDragOperation draggingEntered(NSDraggingInfo*) override {
    note("entered");
    return operation;
  }
  NSDragOperation draggingUpdated(NSDraggingInfo*) override {
    note("updated");
    return operation;
  }
  void draggingExited(NSDraggingInfo*) override { note("exited"); }
  BOOL prepareForDragOperation(NSDraggingInfo*) override {
    note("prepare");
    return prepares;
  }
  BOOL performDragOperation(NSDraggingInfo*) override {
    note("perform");
    return performs;
  }
  void concludeDragOperation(NSDraggingInfo*) override { note("conclude"); }

  std::string calls;
  // The defaults describe a willing destination that copies; tests change only the answer they are
  // about.
  NSDragOperation operation = NSDragOperationCopy;
  BOOL prepares = YES;
  BOOL performs = YES;

private:
  // Puts a space before every call but the first, so two calls read "entered updated" with no
  // space at either end.
  void note(const char* call) { calls += calls.empty() ? call : std::string(" ") + call; }
};

}  // namespace

// Nothing is registered by name here, because the dragging methods are virtual overrides of
// NSDraggingDestination.
NS_DEFINE_CLASS(RecordingDestination, c) {}

namespace {

NSPasteboard* FilesBoard() {
  NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
  // Types are declared before the data is set, since declaring starts new contents on this shared,
  // named pasteboard.
  board->declareTypes_owner(NSArray::arrayWithObjects({NSFilenamesPboardType}), nil);
  board->setPropertyList_forType(NSArray::arrayWithObjects({"/media/one.mov"_ns}), NSFilenamesPboardType);
  return board;
}

// Two destinations side by side in a window 200 x 100: left at x 0-100, right at x 100-200 (files only).
struct TwoDestinations {
  TwoDestinations() {
    // Called for its effect alone, so that the application exists before the window is made.
    App();
    window = MakeWindow(NSMakeRect(0, 0, 200, 100));
    // Looping over the members' addresses lets one body fill both; comparing with &left picks x 0
    // or x 100.
    for (auto* slot : {&left, &right}) {
      *slot = NS::Ref<RecordingDestination>::Adopt(static_cast<RecordingDestination*>(
          RecordingDestination::alloc()->initWithFrame(NSMakeRect(slot == &left ? 0 : 100, 0, 100, 100))));
      (*slot)->registerForDraggedTypes(NSArray::arrayWithObjects({NSFilenamesPboardType}));
      window->contentView()->addSubview(slot->get());
    }
  }
  NS::Ref<NSWindow> window;
  NS::Ref<RecordingDestination> left, right;
};

// The centres of the two views, well away from the edge they share at x 100.
constexpr NSPoint kLeft{50, 50}, kRight{150, 50};

TEST(DragSession, TheViewUnderThePointerEntersUpdatesAndExits) {
  TwoDestinations f;
  // The right view answers link and the left one copy, so the returned operation also tells which
  // view was asked.
  f.right->operation = NSDragOperationLink;
  AppKit::DragSession session;
  const NSDragOperation mask = NSDragOperationCopy | NSDragOperationLink;
  EXPECT_EQ(session.Update(f.window.get(), kLeft, FilesBoard(), nil, mask), NSDragOperationCopy);
  EXPECT_EQ(session.Update(f.window.get(), kLeft, FilesBoard(), nil, mask), NSDragOperationCopy);
  // Moving straight across sends the left view its exit and the right one its entry within a
  // single Update.
  EXPECT_EQ(session.Update(f.window.get(), kRight, FilesBoard(), nil, mask), NSDragOperationLink);
  EXPECT_EQ(f.left->calls, "entered updated exited");
  EXPECT_EQ(f.right->calls, "entered");
  // Off both views, then back, then out of the window.
  EXPECT_EQ(session.Update(f.window.get(), {250, 50}, FilesBoard(), nil, mask), NSDragOperationNone);
  EXPECT_EQ(f.right->calls, "entered exited");
  EXPECT_EQ(session.Update(f.window.get(), kRight, FilesBoard(), nil, NSDragOperationCopy), NSDragOperationNone)
      << "link is not among the source's operations";
  // The first Exit tells the right view, which was entered although its operation was refused. The
  // second finds no entered view and must add nothing.
  session.Exit();
  session.Exit();
  EXPECT_EQ(f.right->calls, "entered exited entered exited");
  EXPECT_EQ(f.left->calls, "entered updated exited");

  // Text: neither view registered for it, so neither hears of the drag.
  NSPasteboard* text = NSPasteboard::pasteboardWithUniqueName();
  text->declareTypes_owner(NSArray::arrayWithObjects({NSStringPboardType}), nil);
  text->setString_forType("words"_ns, NSStringPboardType);
  // The same session takes a new drag after Exit. This point lies inside the left view, so only
  // the pasteboard type keeps it from being called.
  EXPECT_EQ(session.Update(f.window.get(), kLeft, text, nil, mask), NSDragOperationNone);
  EXPECT_EQ(session.Drop(f.window.get(), kLeft, text, nil, mask), NSDragOperationNone);
  EXPECT_EQ(f.left->calls, "entered updated exited");
}

TEST(DragSession, TheDropAnswersWhatTheViewAnswered) {
  // The result is the view's answer limited to the source's mask: every operation against copy and
  // move gives copy and move. If nothing is left, the view gets an exit instead of prepare. A NO
  // from prepare or perform ends the sequence there, with neither conclude nor exit.
  struct Case {
    const char* what;
    NSDragOperation operation, mask;
    BOOL prepares, performs;
    NSDragOperation done;
    const char* calls;
  } cases[] = {
      {"taken", NSDragOperationCopy, NSDragOperationCopy, YES, YES, NSDragOperationCopy,
       "entered updated prepare perform conclude"},
      {"linked", NSDragOperationLink, NSDragOperationCopy | NSDragOperationLink, YES, YES, NSDragOperationLink,
       "entered updated prepare perform conclude"},
      {"any, within the mask", NSDragOperationEvery, NSDragOperationCopy | NSDragOperationMove, YES, YES,
       NSDragOperationCopy | NSDragOperationMove, "entered updated prepare perform conclude"},
      {"an operation the source does not allow", NSDragOperationLink, NSDragOperationCopy, YES, YES,
       NSDragOperationNone, "entered updated exited"},
      {"no operation", NSDragOperationNone, NSDragOperationCopy, YES, YES, NSDragOperationNone,
       "entered updated exited"},
      {"not prepared", NSDragOperationCopy, NSDragOperationCopy, NO, YES, NSDragOperationNone,
       "entered updated prepare"},
      {"refused when performed", NSDragOperationCopy, NSDragOperationCopy, YES, NO, NSDragOperationNone,
       "entered updated prepare perform"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case starts both call strings empty, which the exact comparisons
    // below rely on.
    TwoDestinations f;
    f.left->operation = c.operation;
    f.left->prepares = c.prepares;
    f.left->performs = c.performs;
    // DeliverDrop plays a whole drag in one call, so the view hears entered and updated before the
    // drop itself.
    EXPECT_EQ(AppKit::DeliverDrop(f.window.get(), kLeft, FilesBoard(), nil, c.mask), c.done) << c.what;
    EXPECT_EQ(f.left->calls, c.calls) << c.what;
    EXPECT_EQ(f.right->calls, "") << c.what;
  }
}

TEST(DragSession, ADropAwayFromTheEnteredViewGoesToTheViewUnderIt) {
  TwoDestinations f;
  AppKit::DragSession session;
  EXPECT_EQ(session.Update(f.window.get(), kLeft, FilesBoard(), nil, NSDragOperationCopy), NSDragOperationCopy);
  // The drop lands on a view that no Update has reached, so the session first exits the left view
  // and enters the right one. Here prepare follows entered directly, with no updated between them.
  EXPECT_EQ(session.Drop(f.window.get(), kRight, FilesBoard(), nil, NSDragOperationCopy), NSDragOperationCopy);
  EXPECT_EQ(f.left->calls, "entered exited");
  EXPECT_EQ(f.right->calls, "entered prepare perform conclude");
  // The drop ended the session: a later exit tells no one.
  session.Exit();
  EXPECT_EQ(f.right->calls, "entered prepare perform conclude");
}

}  // namespace
