/*
 * Checks how a matrix of button cells keeps its selection and sends its action when driven from
 * code, by mouse events and from a nib. RadioColumn builds the three-row matrix for the first two,
 * and States reads the cells' states in the order of cells(), so a test can compare the whole
 * matrix at once. MatrixTarget and MatrixOwner are registered with the runtime under choose: and
 * record the selected tag when the action reaches them. An action sent twice or not at all
 * therefore shows in the length of the recorded list.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

class MatrixTarget : public NSObject {
  NS_DECLARE_CLASS(MatrixTarget, NSObject)

public:
  void choose(id sender) {
    auto* matrix = dynamic_cast<NSMatrix*>(sender);
    // The -100 marks a sender that is not a matrix. It differs from -1, which selectedTag gives
    // when nothing is selected.
    tags.push_back(matrix ? matrix->selectedTag() : -100);
  }
  std::vector<NSInteger> tags;
};

// Owns a matrix loaded from a nib and the target its action reaches.
class MatrixOwner : public NSObject {
  NS_DECLARE_CLASS(MatrixOwner, NSObject)

public:
  NSMatrix* constraint() const { return mConstraint; }
  // Set through the nib's outlet and not retained, so the pointer is good only while something
  // else keeps the matrix.
  void setConstraint(NSMatrix* matrix) { mConstraint = matrix; }
  void choose(id sender) { chosen.push_back(dynamic_cast<NSMatrix*>(sender)->selectedTag()); }
  std::vector<NSInteger> chosen;

private:
  NSMatrix* mConstraint = nullptr;
};

}  // namespace

// Ties the selector to the C++ method. Without this entry "choose:" would find nothing to call on
// the target.
NS_DEFINE_CLASS(MatrixTarget, c) { c.method("choose:", &MatrixTarget::choose); }
NS_DEFINE_CLASS(MatrixOwner, c) {
  // The outlet in the nib is set by this name, so the string here and the one in the nib have to
  // agree.
  c.property("constraint", &MatrixOwner::constraint, &MatrixOwner::setConstraint);
  c.method("choose:", &MatrixOwner::choose);
}

namespace {

// Three radio cells in one column, tags 0, 1, 2, each 100 x 20 with 2 points between rows.
NS::Ref<NSMatrix> RadioColumn() {
  // Adopt takes over the reference that alloc returned, so the caller gets the matrix without a
  // further retain. The height of 64 is three rows of 20 and two gaps of 2.
  auto matrix = NS::Ref<NSMatrix>::Adopt(NSMatrix::alloc()->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
      NSMakeRect(20, 20, 100, 64), NSRadioModeMatrix, NSButtonCell::class_(), 3, 1));
  matrix->setCellSize(NSMakeSize(100, 20));
  matrix->setIntercellSpacing(NSMakeSize(0, 2));
  for (NSInteger row = 0; row < 3; ++row) {
    // The cast holds because NSButtonCell was passed as the cell class above. A change of that
    // class has to be made here too.
    auto* cell = static_cast<NSButtonCell*>(matrix->cellAtRow_column(row, 0));
    cell->setButtonType(NSButtonTypeRadio);
    cell->setTag(row);
  }
  return matrix;
}

std::vector<NSControlStateValue> States(NSMatrix* matrix) {
  std::vector<NSControlStateValue> states;
  for (id cell : *matrix->cells()) states.push_back(static_cast<NSCell*>(cell)->state());
  return states;
}

}  // namespace

TEST(NSMatrix, RadioSelectionIsExclusiveAndSelectingAnUnknownTagChangesNothing) {
  auto matrix = RadioColumn();
  // A radio matrix without empty selection starts on its first cell.
  EXPECT_EQ(matrix->selectedTag(), 0);
  EXPECT_EQ(States(matrix), (std::vector<NSControlStateValue>{1, 0, 0}));

  // Selecting the last cell has to turn the first one off as well, which the full list of states
  // below shows.
  EXPECT_TRUE(matrix->selectCellWithTag(2));
  EXPECT_EQ(matrix->selectedRow(), 2);
  EXPECT_EQ(matrix->selectedCell(), matrix->cellWithTag(2));
  EXPECT_EQ(States(matrix), (std::vector<NSControlStateValue>{0, 0, 1}));

  // An unknown tag returns false and leaves tag 2 selected; it does not clear the selection.
  EXPECT_FALSE(matrix->selectCellWithTag(7));
  EXPECT_EQ(matrix->selectedTag(), 2);
  // Radio mode keeps a selection unless it may be empty.
  matrix->deselectAllCells();
  EXPECT_EQ(matrix->selectedTag(), 2);
  matrix->setAllowsEmptySelection(YES);
  // Row and column -1 name no cell. The matrix accepts that as an empty selection only because
  // empty selection was allowed on the line before, and selectedTag then answers -1.
  matrix->selectCellAtRow_column(-1, -1);
  EXPECT_EQ(matrix->selectedTag(), -1);
  EXPECT_EQ(States(matrix), (std::vector<NSControlStateValue>{0, 0, 0}));
}

TEST(NSMatrix, AClickReleasedOnACellSelectsItAndSendsTheMatrixAction) {
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 120));
  DispatchQueued();
  window->makeKeyAndOrderFront(nil);
  auto target = NS::Ref<MatrixTarget>::Adopt(MatrixTarget::new_());
  auto matrix = RadioColumn();
  matrix->setTarget(target);
  matrix->setAction("choose:"_sel);
  window->contentView()->addSubview(matrix);

  // Plays a whole click. The release is queued before the press is sent, so it is already waiting
  // when the mouse is tracked inside sendEvent. The mask picks the press out of the queue although
  // the release was posted first, and distantPast makes the call return at once instead of
  // waiting.
  auto click = [&](NSPoint down, NSPoint up) {
    Post(Mouse(NSEventTypeLeftMouseUp, window, up));
    Post(Mouse(NSEventTypeLeftMouseDown, window, down));
    NSEvent* press = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseDown, NSDate::distantPast(),
                                                                          NSDefaultRunLoopMode, YES);
    App()->sendEvent(press);
  };
  // The matrix is flipped: row 1 spans y 22..42 from its top, window y 84 - 22 - 10 = 52.
  click({50, 52}, {55, 52});
  EXPECT_EQ(matrix->selectedTag(), 1);
  EXPECT_EQ(matrix->integerValue(), 1);  // the selected cell's state
  EXPECT_EQ(target->tags, (std::vector<NSInteger>{1}));
  // Released outside the cell pressed: nothing changes, nothing is sent.
  click({50, 75}, {150, 110});
  // Window y 75 is 84 - 75 = 9 from the matrix's top, inside row 0. The release at 150, 110 lies
  // outside the frame, which ends at x 120 and y 84, so row 1 stays selected.
  EXPECT_EQ(matrix->selectedTag(), 1);
  EXPECT_EQ(target->tags.size(), 1u);
  // Between the rows there is no cell.
  click({50, 63}, {50, 63});
  // Window y 63 is 84 - 63 = 21 from the top, in the gap from 20 to 22 between the first two rows.
  EXPECT_EQ(target->tags.size(), 1u);
}

TEST(NSMatrix, ANibMatrixTakesItsCellsTagsAndTheCellThatIsOn) {
  // The matrix names its cells by "#id", and their entries come after it in the list, so
  // references may point forward. Only the third cell has a state of 1.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>id</key><string>matrix</string><key>class</key><string>NSMatrix</string>
      <key>frame</key><string>{{0, 0}, {240, 20}}</string>
      <key>numberOfRows</key><integer>1</integer><key>numberOfColumns</key><integer>3</integer>
      <key>cellSize</key><string>{80, 20}</string><key>intercellSpacing</key><string>{0, 0}</string>
      <key>cells</key><array><string>#none</string><string>#width</string><string>#height</string></array></dict>
    <dict><key>id</key><string>none</string><key>class</key><string>NSButtonCell</string>
      <key>buttonType</key><integer>4</integer><key>title</key><string>Fill</string>
      <key>properties</key><dict><key>tag</key><integer>0</integer></dict></dict>
    <dict><key>id</key><string>width</string><key>class</key><string>NSButtonCell</string>
      <key>buttonType</key><integer>4</integer><key>title</key><string>Width</string>
      <key>properties</key><dict><key>tag</key><integer>1</integer></dict></dict>
    <dict><key>id</key><string>height</string><key>class</key><string>NSButtonCell</string>
      <key>buttonType</key><integer>4</integer><key>title</key><string>Height</string><key>state</key><integer>1</integer>
      <key>properties</key><dict><key>tag</key><integer>2</integer></dict></dict>
  </array>
  <key>connections</key><array>
    <dict><key>outlet</key><string>constraint</string><key>source</key><string>File's Owner</string><key>destination</key><string>matrix</string></dict>
    <dict><key>action</key><string>choose:</string><key>source</key><string>matrix</string><key>destination</key><string>File's Owner</string></dict>
  </array>
</dict></plist>)";
  App();
  auto nib = NS::Ref<NSNib>::Adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nil));
  ASSERT_TRUE(nib);
  auto owner = NS::Ref<MatrixOwner>::Adopt(MatrixOwner::new_());
  NSArray* top = nullptr;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(owner, &top));
  // The owner got the matrix through the outlet connection, so a null here means the connection
  // failed and not the matrix.
  NSMatrix* matrix = owner->constraint();
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->numberOfColumns(), 3);
  // The cell that is on decides the selection: the tag is 2, where the column built in code
  // started on its first cell.
  EXPECT_EQ(matrix->selectedTag(), 2);
  EXPECT_EQ(States(matrix), (std::vector<NSControlStateValue>{0, 0, 1}));
  // The column under a point, and the action by its selector.
  NSInteger row = -1, column = -1;
  // Columns are 80 wide with no spacing, so x 100 falls in column 1, which spans 80 to 160.
  EXPECT_TRUE(matrix->getRow_column_forPoint(&row, &column, NSMakePoint(100, 5)));
  EXPECT_EQ(column, 1);
  EXPECT_TRUE(matrix->selectCellWithTag(1));
  // Uses the action and target that the nib connected. The list checked next holds exactly one
  // tag, so selecting a cell from code did not send the action by itself.
  EXPECT_TRUE(matrix->sendAction_to(matrix->action(), matrix->target()));
  EXPECT_EQ(owner->chosen, (std::vector<NSInteger>{1}));
}
