/*
 * Maps property names and texts onto calls on live Qt objects and back. An access finds the
 * object's kind with qobject_cast at the moment of the call: captions are settled first, then
 * widgets, then actions, timers and the tray icon. A read that finds no such property gives an
 * empty text, and a write it can't carry out returns false and leaves the object as it was. Texts
 * pass through QtText and Cp1251Text, so callers deal in Windows-1251 alone. A form wraps its
 * window and a flat list of components, whose Qt objects stay owned elsewhere.
 */
#include "ui/qt_component.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <charconv>
#include <optional>

#include "support/safe_format.h"
#include "ui/qt_text.h"

namespace grevik {

namespace {

// Case and surrounding blanks don't matter, so " true " reads as true. Other texts, such as "1" or
// an empty one, give nullopt, which the setters turn into a refusal.
std::optional<bool> ReadBool(std::string_view text) {
  QString word = QtText(text).trimmed();
  if (word.compare("True", Qt::CaseInsensitive) == 0) return true;
  if (word.compare("False", Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

// The whole text must be the number: "120" gives 120, while "120px", " 120", "+120", an empty text
// and a value beyond int give nullopt.
std::optional<int> ReadInt(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The object's caption text, if it has one.
std::optional<QString> Caption(const QObject* object) {
  if (auto* action = qobject_cast<const QAction*>(object)) return action->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(object)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(object)) return label->text();
  // Buttons and labels are widgets too, so they have to be tested before this branch. A child
  // widget of another kind has no caption, even though Qt would store a window title for it.
  if (auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow()) {
    return widget->windowTitle();
  }
  return std::nullopt;
}

// Tests the kinds in the same order as Caption, so a caption written here is read back from the
// same place.
bool SetCaption(QObject* object, const QString& text) {
  if (auto* action = qobject_cast<QAction*>(object)) {
    action->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    label->setText(text);
  } else if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) {
    widget->setWindowTitle(text);
  } else {
    return false;
  }
  return true;
}

std::string WidgetProperty(const QWidget& widget, std::string_view name) {
  if (name == "hint") return Cp1251Text(widget.toolTip());
  // isHidden reflects the widget's own state: a child that was not hidden itself reads "True" even
  // while its window is hidden, where isVisible would say no.
  if (name == "visible") return BoolText(!widget.isHidden());
  if (name == "enabled") return BoolText(widget.isEnabled());
  if (name == "width") return std::to_string(widget.width());
  if (name == "height") return std::to_string(widget.height());
  return {};
}

bool SetWidgetProperty(QWidget& widget, std::string_view name, std::string_view value) {
  if (name == "hint") {
    widget.setToolTip(QtText(value));
    return true;
  }
  if (name == "visible" || name == "enabled") {
    std::optional<bool> on = ReadBool(value);
    if (!on) return false;
    name == "visible" ? widget.setVisible(*on) : widget.setEnabled(*on);
    return true;
  }
  if (name == "width" || name == "height") {
    std::optional<int> size = ReadInt(value);
    if (!size || *size < 0) return false;
    // resize takes both dimensions, so the other one is passed back unchanged: width "300" on a
    // 200 by 50 widget asks for 300 by 50.
    name == "width" ? widget.resize(*size, widget.height()) : widget.resize(widget.width(), *size);
    return true;
  }
  return false;
}

std::string OtherProperty(const QObject* object, std::string_view name) {
  if (auto* action = qobject_cast<const QAction*>(object)) {
    if (name == "hint") return Cp1251Text(action->toolTip());
    if (name == "visible") return BoolText(action->isVisible());
    if (name == "enabled") return BoolText(action->isEnabled());
  } else if (auto* timer = qobject_cast<const QTimer*>(object)) {
    if (name == "interval") return std::to_string(timer->interval());
    if (name == "enabled") return BoolText(timer->isActive());
  } else if (auto* tray = qobject_cast<const QSystemTrayIcon*>(object)) {
    if (name == "hint") return Cp1251Text(tray->toolTip());
    if (name == "active") return BoolText(tray->isVisible());
  }
  return {};
}

bool SetActionProperty(QAction& action, std::string_view name, std::string_view value) {
  if (name == "hint") {
    action.setToolTip(QtText(value));
    return true;
  }
  // The hint is dealt with above because it takes free text; the remaining properties are
  // booleans, so an unreadable value is refused before the name is looked at.
  std::optional<bool> on = ReadBool(value);
  if (!on) return false;
  if (name == "visible") {
    action.setVisible(*on);
  } else if (name == "enabled") {
    action.setEnabled(*on);
  } else {
    return false;
  }
  return true;
}

bool SetTimerProperty(QTimer& timer, std::string_view name, std::string_view value) {
  if (name == "interval") {
    std::optional<int> ms = ReadInt(value);
    if (!ms || *ms < 0) return false;
    // A running timer goes on with the new interval, in milliseconds; a stopped one stays stopped.
    timer.setInterval(*ms);
    return true;
  }
  std::optional<bool> on = ReadBool(value);
  if (name != "enabled" || !on) return false;
  if (*on) {
    // Uses the interval already stored, so a text that sets both should give the interval first.
    // Writing "True" to a running timer starts its wait afresh.
    timer.start();
  } else {
    timer.stop();
  }
  return true;
}

bool SetTrayProperty(QSystemTrayIcon& tray, std::string_view name, std::string_view value) {
  if (name == "hint") {
    tray.setToolTip(QtText(value));
    return true;
  }
  std::optional<bool> on = ReadBool(value);
  if (name != "active" || !on) return false;
  tray.setVisible(*on);
  return true;
}

bool SetOtherProperty(QObject* object, std::string_view name, std::string_view value) {
  if (auto* action = qobject_cast<QAction*>(object)) return SetActionProperty(*action, name, value);
  if (auto* timer = qobject_cast<QTimer*>(object)) return SetTimerProperty(*timer, name, value);
  if (auto* tray = qobject_cast<QSystemTrayIcon*>(object))
    return SetTrayProperty(*tray, name, value);
  return false;
}

// Panels are the status bar's direct label children, and a panel's index is its place among them.
// A label nested inside another widget of the bar is not counted, and an object that is no status
// bar has no panels.
std::vector<QLabel*> Panels(const QObject* object) {
  auto* bar = qobject_cast<const QStatusBar*>(object);
  if (!bar) return {};
  QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  return {labels.begin(), labels.end()};
}

// Null means the request is not about tree columns, so callers use the result both as the test and
// as the access.
QTreeWidget* ReportList(QObject* object, std::string_view list) {
  return list == "columns" ? qobject_cast<QTreeWidget*>(object) : nullptr;
}

}  // namespace

std::string QtComponent::Name() const {
  return Cp1251Text(object_->objectName());
}

std::string QtComponent::Property(std::string_view name) const {
  // An object without a caption answers with an empty text here and does not go on to the widget
  // properties.
  if (name == "caption") {
    std::optional<QString> caption = Caption(object_);
    return caption ? Cp1251Text(*caption) : std::string();
  }
  if (auto* widget = qobject_cast<const QWidget*>(object_)) return WidgetProperty(*widget, name);
  return OtherProperty(object_, name);
}

bool QtComponent::SetProperty(std::string_view name, std::string_view value) {
  if (name == "caption") return SetCaption(object_, QtText(value));
  if (auto* widget = qobject_cast<QWidget*>(object_)) {
    return SetWidgetProperty(*widget, name, value);
  }
  return SetOtherProperty(object_, name, value);
}

// An unknown list name, or a list the object doesn't have, counts 0. The range checks in
// ItemProperty and SetItemProperty rely on this to turn down every index of such a list.
int QtComponent::ItemCount(std::string_view list) const {
  if (QTreeWidget* tree = ReportList(object_, list)) return tree->columnCount();
  if (list == "panels") return static_cast<int>(Panels(object_).size());
  return 0;
}

std::string QtComponent::ItemProperty(std::string_view list, int index,
                                      std::string_view name) const {
  if (index < 0 || index >= ItemCount(list)) return {};
  if (QTreeWidget* tree = ReportList(object_, list)) {
    if (name == "caption") return Cp1251Text(tree->headerItem()->text(index));
    if (name == "width") return std::to_string(tree->columnWidth(index));
    return {};
  }
  // Past the range check, an object that is not a tree can only be a status bar asked for
  // "panels", so the index is valid here.
  QLabel* panel = Panels(object_)[index];
  if (name == "text") return Cp1251Text(panel->text());
  if (name == "width") return std::to_string(panel->width());
  return {};
}

bool QtComponent::SetItemProperty(std::string_view list, int index, std::string_view name,
                                  std::string_view value) {
  if (index < 0 || index >= ItemCount(list)) return false;
  QTreeWidget* tree = ReportList(object_, list);
  // Exactly one of tree and panel is set from here on, and the branches below depend on that.
  QLabel* panel = tree ? nullptr : Panels(object_)[index];
  if (name == "width") {
    std::optional<int> width = ReadInt(value);
    if (!width || *width < 0) return false;
    if (tree) {
      tree->setColumnWidth(index, *width);
    } else {
      // This is a lower bound, not a fixed size, while ItemProperty reports the actual width:
      // after writing 80 a panel laid out at 120 still reads "120".
      panel->setMinimumWidth(*width);
    }
    return true;
  }
  if (tree && name == "caption") {
    tree->headerItem()->setText(index, QtText(value));
  } else if (panel && name == "text") {
    panel->setText(QtText(value));
  } else {
    return false;
  }
  return true;
}

// Wraps the objects in the order given. The pointers are borrowed, must not be null (Name
// dereferences them) and have to outlive the form's use of them.
QtForm::QtForm(QObject* window, std::string class_name, const std::vector<QObject*>& components)
    : QtComponent(window), class_name_(std::move(class_name)) {
  for (QObject* component : components) {
    components_.push_back(std::make_unique<QtComponent>(component));
  }
}

// The returned pointers belong to the form and stay valid as long as it lives, since its list is
// not changed after construction.
std::vector<FormComponent*> QtForm::Components() {
  std::vector<FormComponent*> list;
  for (auto& component : components_) list.push_back(component.get());
  return list;
}

}  // namespace grevik
