// The built-in texts of the text table (Windows-1251): the basic texts that every language
// file load sets first, and the product texts the server itself uses.
#pragma once

namespace grevik {

class TResStrings;

// The 28 basic texts: dialog captions, button words and common messages.
void SetBasicTexts(TResStrings& table);
// Removes every product text (1000000 to 1099999), then sets the built-in ones.
void FillDefaultTexts(TResStrings& table);

}  // namespace grevik
