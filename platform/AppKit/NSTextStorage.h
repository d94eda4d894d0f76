// NSTextStorage: the characters and attributes a text view shows. It is a mutable attributed string; its
// view (not retained) is told after every edit. Copies are plain attributed strings.
#pragma once

#include <Foundation/Foundation.h>

class NSTextView;

class NSTextStorage : public NSMutableAttributedString {
  NS_DECLARE_CLASS(NSTextStorage, NSMutableAttributedString)

public:
  NSTextView* textView() const { return mTextView; }
  void setTextView(NSTextView* view) { mTextView = view; }
  id copyWithZone(NSZone* zone) const override;

protected:
  void Edited() override;

private:
  NSTextView* mTextView = nullptr;
};
