/*
 * Tests the dialog box models with no window behind them. TInputBox and TSelectBox each start at
 * status 0 when opened. A button sets the status and hides the box, and once the box is hidden any
 * further press is ignored. CountingView is attached with SetView and counts how often the box
 * asks its view to show or hide.
 */
#include "ui/dialog_boxes.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace belno::ui {
namespace {

// Counts the box's ShowBox and HideBox calls, so a test can check how often the view is driven.
struct CountingView : TBoxView {
  int shown = 0, hidden = 0;
  void ShowBox() override { ++shown; }
  void HideBox() override { ++hidden; }
};

TEST(InputBox, StatusFollowsTheButtonsAndEveryOtherCloseCancels) {
  TInputBox box;
  EXPECT_EQ(box.Status(), 0);  // before the first showing
  EXPECT_EQ(box.Caption(), SJ("入力"));
  EXPECT_EQ(box.Prompt(), SJ("文字を入力してください："));
  struct Case {
    void (TInputBox::*action)();
    int32_t status;
  } cases[] = {{&TInputBox::PressOk, 1}, {&TInputBox::PressCancel, 2}, {&TInputBox::Close, 2}};
  for (const Case& c : cases) {
    // Opening from hidden resets the status to 0, so each case starts fresh even though the same
    // box is reused.
    box.Open(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(box.Visible());
    EXPECT_EQ(box.Status(), 0);
    (box.*c.action)();
    EXPECT_FALSE(box.Visible());
    EXPECT_EQ(box.Status(), c.status);
    // A button of a hidden box changes nothing.
    box.PressOk();
    box.Close();
    EXPECT_EQ(box.Status(), c.status);
  }
}

TEST(InputBox, NullArgumentsKeepTheTextsOfThePreviousUse) {
  TInputBox box;
  box.Open("t", "p", "x");
  box.SetText("typed");
  box.PressCancel();
  EXPECT_EQ(box.Text(), "typed");  // still there after a cancel
  box.Open(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(box.Caption(), "t");
  EXPECT_EQ(box.Prompt(), "p");
  EXPECT_EQ(box.Text(), "typed");
  box.Open(std::nullopt, "q", std::nullopt);
  EXPECT_EQ(box.Caption(), "t");
  EXPECT_EQ(box.Prompt(), "q");
}

TEST(InputBox, ReopeningAnOpenBoxOnlyUpdatesItsTexts) {
  TInputBox box;
  CountingView view;
  box.SetView(&view);
  box.Open("a", "b", "c");
  box.PressOk();
  EXPECT_EQ(box.Status(), 1);
  box.Open("a2", std::nullopt, std::nullopt);  // from hidden: status back to 0
  EXPECT_EQ(box.Status(), 0);
  box.Open("a3", std::nullopt, std::nullopt);  // while open: texts only
  EXPECT_EQ(box.Caption(), "a3");
  EXPECT_EQ(box.Status(), 0);
  // ShowBox runs on every Open, including the one on a box that is already open (3 = Open, reopen
  // from hidden, reopen while open); HideBox runs only for the OK press.
  EXPECT_EQ(view.shown, 3);
  EXPECT_EQ(view.hidden, 1);
}

TEST(SelectBox, NullButtonsAreHiddenAndTheirPressesIgnored) {
  TSelectBox box;
  // A caption of "null" leaves that button out; buttons are numbered 1 to 4.
  box.Open("m", "t", {"a", "b", "null", "null"});
  EXPECT_TRUE(box.ButtonVisible(1));
  EXPECT_TRUE(box.ButtonVisible(2));
  EXPECT_FALSE(box.ButtonVisible(3));
  EXPECT_FALSE(box.ButtonVisible(4));
  box.Press(3);
  box.Press(4);
  // Numbers 0 and 5 are outside 1..4 and are ignored like the missing buttons.
  box.Press(0);
  box.Press(5);
  EXPECT_TRUE(box.Visible());
  EXPECT_EQ(box.Status(), 0);
  box.PressCancel();  // Escape: the cancel button
  EXPECT_EQ(box.Status(), 2);
  box.Open("m", "t", {"a", "b", "c", "null"});
  EXPECT_EQ(box.Status(), 0);
  EXPECT_TRUE(box.ButtonVisible(3));
  EXPECT_EQ(box.ButtonCaption(3), "c");
  box.Press(3);
  EXPECT_EQ(box.Status(), 3);
  box.Open("m", "t", {"a", "b", "c", "d"});
  // Unlike the input box, whose Close gives 2, the select box reports -1 when closed without a
  // button.
  box.Close();  // no button: -1
  EXPECT_EQ(box.Status(), -1);
  box.Open("m", "t", {"a", "b", "c", "d"});
  // Enter picks the first button, so the status is 1.
  box.PressDefault();  // Enter
  EXPECT_EQ(box.Status(), 1);
  box.Close();  // already hidden: stays
  EXPECT_EQ(box.Status(), 1);
}

TEST(SelectBox, ReopeningWhileOpenKeepsTheStatus) {
  TSelectBox box;
  box.Open("m", "t", {"a", "b", "null", "null"});
  // This replaces the message and the buttons but keeps status 0, so button 4, hidden before, can
  // now be pressed.
  box.Open("m2", "t2", {"a", "b", "c", "d"});
  EXPECT_EQ(box.Message(), "m2");
  EXPECT_TRUE(box.ButtonVisible(4));
  box.Press(4);
  EXPECT_EQ(box.Status(), 4);
}

}  // namespace
}  // namespace belno::ui
