// What the input controls need of their widgets beyond the control base's seam. A widget that a
// control of these kinds gets from the factory implements the matching interface as well; the
// controls find it with a cast and do nothing without one.
//
// A value pushed into a widget by code never raises its change or click handler: only the user's
// own edits reach the control (so a value set from the element writes nothing back and records
// no undo step).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/forms/FormsLayout.h"
#include "support/AnsiCodePage.h"

class IControlWidget;

// One- and several-line text fields ("edit", "incrementalsearchedit", "memo"). Texts are the
// params' own (the ANSI code page); the window keeps them as UTF-16, and the Wide pair carries
// them exactly, also what the code page cannot hold.
class ITextWidget {
 public:
  virtual ~ITextWidget() = default;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::wstring GetWideText() const { return AnsiToWide(GetText()); }
  virtual void SetWideText(const std::wstring& text) { SetText(WideToAnsi(text)); }
  // Characters before the caret.
  virtual int GetSelStart() const = 0;
  virtual void SetSelStart(int position) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // The text typed or pasted by the user changed.
  virtual void SetOnChange(std::function<void()> handler) = 0;
  // A typed character; the handler may change it or drop it (0).
  virtual void SetOnKeyPress(std::function<void(char& key)> handler) = 0;
  // The field lost the focus.
  virtual void SetOnExit(std::function<void()> handler) = 0;
  // Replaces the selection (a memo's insertion at the caret).
  virtual void InsertText(const std::string& text) = 0;
  // The search edit's icon strip (icon-list text; empty: none) and its 250 ms pause timer.
  virtual void SetIconList(const std::string&) {}
  virtual void StartTimer(int milliseconds, std::function<void()> handler) = 0;
  virtual void StopTimer() = 0;
};

// Check boxes and radio buttons.
enum TCheckState : uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };
class ICheckWidget {
 public:
  virtual ~ICheckWidget() = default;
  virtual TCheckState GetState() const = 0;
  virtual void SetState(TCheckState state) = 0;
  virtual void SetAllowGrayed(bool allow) = 0;
  virtual bool GetAllowGrayed() const = 0;
  virtual bool HasFocus() const = 0;
};

// Combo boxes.
class IListWidget {
 public:
  virtual ~IListWidget() = default;
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual int GetItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetDropDownCount(int rows) = 0;
  virtual int GetDropDownCount() const = 0;
  // The list style: true for "csDropDownList" (only the entries), false for an editable field.
  virtual bool IsListStyle() const = 0;
  // The parts of the closed box: the entry's rectangle (left and width) and the height of the
  // entry and button rectangles; false when the box cannot tell (no window yet).
  struct TComboMetrics {
    int ItemLeft = 0, ItemWidth = 0, ItemHeight = 0, ButtonHeight = 0;
  };
  virtual bool GetMetrics(TComboMetrics&) const { return false; }
  virtual void SetOnChange(std::function<void()> handler) = 0;
  // Runs just before the list drops down, so that its entries can be brought up to date.
  virtual void SetOnDropDown(std::function<void()>) {}
};

// Track bars and up-down buttons: an integer position in a range.
class IRangeWidget {
 public:
  virtual ~IRangeWidget() = default;
  virtual int GetPosition() const = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetRange(int minimum, int maximum) = 0;
  // Track bars: the tick frequency and the thumb length; up-downs: the increment and wrapping.
  virtual void SetFrequency(int) {}
  virtual int GetThumbLength() const { return 0; }
  virtual void SetThumbLength(int) {}
  virtual void SetIncrement(int) {}
  virtual void SetWrap(bool) {}
  // The buddy of an up-down (a windowed widget; nullptr: none). The text field gets at most
  // maxLength characters when it is an edit.
  virtual bool SetAssociate(IControlWidget*, int /*maxLength*/) { return false; }
  virtual void SetOnChange(std::function<void()> handler) = 0;
};

// Push buttons: default and cancel, a two-part glyph, mouse presses and a drop-down menu.
class IButtonWidget {
 public:
  virtual ~IButtonWidget() = default;
  virtual void SetDefault(bool) {}
  virtual void SetCancel(bool) {}
  virtual void SetModalResult(int) {}
  // The glyph from an icon list: the entry named subIcon, and the one named "Disabled" beside it
  // when the list has it; returns the glyph's width (both parts) and height; 0 without glyph.
  virtual void SetGlyph(const std::string& iconList, const std::string& subIcon, int width, int height,
                        int& glyphWidth, int& glyphHeight, int& parts) {
    (void)iconList, (void)subIcon, (void)width, (void)height;
    glyphWidth = glyphHeight = 0;
    parts = 1;
  }
  // Left-button press and release (other buttons are not reported).
  virtual void SetOnMouseDown(std::function<void()>) {}
  virtual void SetOnMouseUp(std::function<void()>) {}
  // Shows the entries under the button and returns the chosen index, -1 when none was chosen.
  virtual int PopupMenu(const std::vector<std::string>& captions) = 0;
};

// The hot-key field: the value in the hot-key form of UIInputRoutines (key and Shift/Ctrl/Alt).
class IHotKeyWidget {
 public:
  virtual ~IHotKeyWidget() = default;
  virtual uint16_t GetHotKey() const = 0;
  virtual void SetHotKey(uint16_t value) = 0;
  // Combinations the field refuses (a set of hc* names) and the modifiers it then uses.
  virtual void SetInvalidKeys(const std::string& text) = 0;
  virtual void SetModifiers(const std::string& text) = 0;
  virtual void SetOnChange(std::function<void()> handler) = 0;
};

// Labels: the text's extent as the label draws it (wrapped within width when wrap is set; an
// empty text keeps the height of one line), and the control its accelerator focuses.
class ILabelWidget {
 public:
  virtual ~ILabelWidget() = default;
  virtual TExtent MeasureCaption(const std::string& text, int width, bool wrap) const = 0;
  virtual void SetFocusControl(IControlWidget* control) = 0;
};

// Tab strips: one tab per command (caption and icon-list text); choosing a tab is reported.
class ITabWidget {
 public:
  virtual ~ITabWidget() = default;
  struct TTab {
    std::string Caption;
    std::string Icon;
  };
  virtual void SetTabs(const std::vector<TTab>& tabs) = 0;
  virtual int GetTabIndex() const = 0;
  virtual void SetTabIndex(int index) = 0;
  // The height the strip needs (0 without tabs or a window).
  virtual int StripHeight() const = 0;
  virtual void SetOnChange(std::function<void()> handler) = 0;
};
