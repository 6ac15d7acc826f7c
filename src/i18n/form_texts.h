// Translating a window from a language file: its caption and, by component name, every
// property, column, panel and other list item the file names.
#pragma once

#include <string>

#include "i18n/form_component.h"

namespace grevik {

// Applies each root element named like the window's class (letter case ignored): the window
// caption from its "caption", then its children to the window's components. A component
// takes every attribute of the first child named like it as a property, and attributes of
// that child's children named a list and an index ("columns0", "panels2", "items1") as
// properties of that list item; the first such child of an item wins. Components owned by
// a component are looked up in the same window element. Names the window lacks and values
// that do not convert are passed over; nothing is written back. Nothing happens without a
// window or without the file; an unreadable file is logged and changes nothing.
void ApplyFormTexts(FormComponent* window, const std::string& file_name);

}  // namespace grevik
