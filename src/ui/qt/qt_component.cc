/*
 * Maps named properties onto the Qt object behind each component, choosing the call by casting the
 * object to one type after another. Texts, flags and sizes each have a reader and a writer; a slot
 * with an empty list name means the object itself, otherwise an item of one of its lists. A reader
 * gives no value when the object lacks the property, and a writer then returns false. SetFlag and
 * SetSize ask their reader first and rely on that answer in their branches. The wrappers do not
 * own the objects, which must outlive their use.
 */
#include "ui/qt/qt_component.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include "ui/qt/qt_text.h"

namespace grevik {

namespace {

// The object's caption text, if it has one.
std::optional<QString> Caption(const QObject* object) {
  if (auto* action = qobject_cast<const QAction*>(object)) return action->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(object)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(object)) return label->text();
  // Buttons and labels are widgets too, so they are tested earlier. Of the remaining widgets only
  // windows have a caption: a dialog gives its title, a toolbar inside a window gives nothing.
  if (auto* widget = qobject_cast<const QWidget*>(object); widget && widget->isWindow()) {
    return widget->windowTitle();
  }
  return std::nullopt;
}

// Tests the types in the same order as Caption, so a caption that can be read can also be written.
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

// An empty tooltip still counts as a hint: the result is an empty text, not a missing one.
std::optional<QString> Hint(const QObject* object) {
  if (auto* widget = qobject_cast<const QWidget*>(object)) return widget->toolTip();
  if (auto* action = qobject_cast<const QAction*>(object)) return action->toolTip();
  if (auto* tray = qobject_cast<const QSystemTrayIcon*>(object)) return tray->toolTip();
  return std::nullopt;
}

bool SetHint(QObject* object, const QString& text) {
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    widget->setToolTip(text);
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    action->setToolTip(text);
  } else if (auto* tray = qobject_cast<QSystemTrayIcon*>(object)) {
    tray->setToolTip(text);
  } else {
    return false;
  }
  return true;
}

QLabel* Panel(QObject* object, int index) {
  auto* bar = qobject_cast<QStatusBar*>(object);
  if (!bar) return nullptr;
  // Direct children come in the order they were created, which is the order of the panels. With
  // three panels the indexes 0 to 2 are found, while -1 and 3 give null.
  QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  return index >= 0 && index < labels.size() ? labels[index] : nullptr;
}

// Null stands both for another list name and for an object that is no tree, so callers need to
// test only the pointer.
QTreeWidget* ReportList(QObject* object, std::string_view list) {
  return list == "columns" ? qobject_cast<QTreeWidget*>(object) : nullptr;
}

}  // namespace

std::string QtComponent::Name() const {
  return Cp1251Text(object_->objectName());
}

int QtComponent::ItemCount(std::string_view list) const {
  if (QTreeWidget* tree = ReportList(object_, list)) return tree->columnCount();
  if (auto* bar = qobject_cast<QStatusBar*>(object_); bar && list == "panels") {
    return static_cast<int>(bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size());
  }
  // Unknown lists, and objects without lists, count as empty.
  return 0;
}

std::optional<std::string> QtComponent::Text(const Slot& slot) const {
  std::optional<QString> text;
  // The branches only pick the text; the conversion to Windows-1251 is done once at the end. For
  // example, list "columns", index 2, name "caption" reads the header of the third column.
  if (slot.list.empty()) {
    text = slot.name == "caption" ? Caption(object_)
           : slot.name == "hint"  ? Hint(object_)
                                  : std::nullopt;
  } else if (QTreeWidget* tree = ReportList(object_, slot.list); tree && slot.name == "caption") {
    text = tree->headerItem()->text(slot.index);
  } else if (QLabel* panel = Panel(object_, slot.index); panel && slot.name == "text") {
    text = panel->text();
  }
  if (!text) return std::nullopt;
  return Cp1251Text(*text);
}

bool QtComponent::SetText(const Slot& slot, std::string_view text) {
  if (slot.list.empty()) {
    if (slot.name == "caption") return SetCaption(object_, QtText(text));
    // For other names the left side is false, so the object is not touched and the caller learns
    // that nothing was set.
    return slot.name == "hint" && SetHint(object_, QtText(text));
  }
  if (QTreeWidget* tree = ReportList(object_, slot.list); tree && slot.name == "caption") {
    tree->headerItem()->setText(slot.index, QtText(text));
    return true;
  }
  if (QLabel* panel = Panel(object_, slot.index); panel && slot.name == "text") {
    panel->setText(QtText(text));
    return true;
  }
  return false;
}

std::optional<bool> QtComponent::Flag(const Slot& slot) const {
  // Flags belong to whole objects; columns and panels have none.
  if (!slot.list.empty()) return std::nullopt;
  const bool visible = slot.name == "visible";
  const bool enabled = slot.name == "enabled";
  if (auto* widget = qobject_cast<const QWidget*>(object_)) {
    // isHidden tells the widget's own state. isVisible would also be false for a control that is
    // merely inside a hidden window.
    if (visible) return !widget->isHidden();
    if (enabled) return widget->isEnabled();
  } else if (auto* action = qobject_cast<const QAction*>(object_)) {
    if (visible) return action->isVisible();
    if (enabled) return action->isEnabled();
  } else if (auto* timer = qobject_cast<const QTimer*>(object_); timer && enabled) {
    // A timer counts as enabled while it is running.
    return timer->isActive();
  } else if (auto* tray = qobject_cast<const QSystemTrayIcon*>(object_);
             tray && slot.name == "active") {
    return tray->isVisible();
  }
  return std::nullopt;
}

bool QtComponent::SetFlag(const Slot& slot, bool on) {
  // Turns away names the object does not have, so below "not visible" can only mean "enabled".
  // Without it, "active" on a button would change its enabled state.
  if (!Flag(slot)) return false;
  const bool visible = slot.name == "visible";
  if (auto* widget = qobject_cast<QWidget*>(object_)) {
    visible ? widget->setVisible(on) : widget->setEnabled(on);
  } else if (auto* action = qobject_cast<QAction*>(object_)) {
    visible ? action->setVisible(on) : action->setEnabled(on);
  } else if (auto* timer = qobject_cast<QTimer*>(object_)) {
    // start() uses the interval already set, and restarts the countdown if the timer is running.
    on ? timer->start() : timer->stop();
  } else if (auto* tray = qobject_cast<QSystemTrayIcon*>(object_)) {
    tray->setVisible(on);
  }
  return true;
}

std::optional<int> QtComponent::Size(const Slot& slot) const {
  // An empty list name is not "columns", so the object's own sizes fall through to the branches
  // further down.
  if (QTreeWidget* tree = ReportList(object_, slot.list); tree && slot.name == "width") {
    return tree->columnWidth(slot.index);
  }
  if (!slot.list.empty()) {
    QLabel* panel = Panel(object_, slot.index);
    // This is the width the layout gave the panel, which can exceed the minimum that SetSize sets.
    if (panel && slot.name == "width") return panel->width();
    return std::nullopt;
  }
  if (auto* widget = qobject_cast<const QWidget*>(object_)) {
    if (slot.name == "width") return widget->width();
    if (slot.name == "height") return widget->height();
  } else if (auto* timer = qobject_cast<const QTimer*>(object_); timer && slot.name == "interval") {
    return timer->interval();
  }
  return std::nullopt;
}

bool QtComponent::SetSize(const Slot& slot, int size) {
  // Once the size could be read, the object, index and name are known to fit, which is why the
  // panel is used below without a null test.
  if (!Size(slot)) return false;
  if (QTreeWidget* tree = ReportList(object_, slot.list)) {
    tree->setColumnWidth(slot.index, size);
  } else if (!slot.list.empty()) {
    // The status bar's layout decides the real width, so only the lower limit is set and the panel
    // can still grow.
    Panel(object_, slot.index)->setMinimumWidth(size);
  } else if (auto* widget = qobject_cast<QWidget*>(object_)) {
    // resize takes both dimensions, so the one not named is passed back unchanged.
    slot.name == "width" ? widget->resize(size, widget->height())
                         : widget->resize(widget->width(), size);
  } else if (auto* timer = qobject_cast<QTimer*>(object_)) {
    timer->setInterval(size);
  }
  return true;
}

QtForm::QtForm(QObject* window, std::string class_name, const std::vector<QObject*>& components)
    : QtComponent(window), class_name_(std::move(class_name)) {
  // One wrapper per object, in the given order. Later changes to the caller's vector have no
  // effect on the form.
  for (QObject* component : components) {
    components_.push_back(std::make_unique<QtComponent>(component));
  }
}

// The pointers stay owned by the form and are valid as long as it lives.
std::vector<FormComponent*> QtForm::Components() {
  std::vector<FormComponent*> list;
  for (auto& component : components_) list.push_back(component.get());
  return list;
}

}  // namespace grevik
