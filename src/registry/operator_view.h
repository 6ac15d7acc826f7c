// What the server tells the operator's window. Service mode and windowless runs use
// NullOperatorView; a window implementation queues the updates to its own thread.
// Called with RegistryLock held: implementations must not block.
#pragma once

namespace grevik {

class FormComponent;
class TClientItem;

class OperatorView {
 public:
  virtual ~OperatorView() = default;
  virtual void RefreshClientRow(const TClientItem& client) = 0;
  virtual void RemoveClientRow(const TClientItem& client) = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void UpdateListBox(int index, const TClientItem& client, bool is_list_index) = 0;
  // The window the language file translates; none without a window.
  virtual FormComponent* TranslatableForm() { return nullptr; }
};

class NullOperatorView : public OperatorView {
 public:
  void RefreshClientRow(const TClientItem&) override {}
  void RemoveClientRow(const TClientItem&) override {}
  void UpdateStatusBar() override {}
  void UpdateListBox(int, const TClientItem&, bool) override {}
};

}  // namespace grevik
