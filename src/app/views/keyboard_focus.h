#pragma once
// The keyboard's way through the window, as later versions of Dear ImGui have it, on
// the 1.86 that Debian 12 ships: there, Tab stops only at text and number fields, and
// only Space presses the focused item. Here Tab and Shift+Tab step through every
// enabled item of the focused window, and Return presses the focused item as Space does.
// The shell turns keyboard navigation on and calls the first two around ImGui::NewFrame.

namespace gf {

// Between the backend's new frame and ImGui::NewFrame. A Return that is pressed while no
// item is active counts as the toolkit's activation for as long as it is held; a
// Return that ends an edit stays the edit's own, so the field is not entered again.
class ReturnKey {
 public:
  void feed();

 private:
  bool was_down_ = false;
  bool activates_ = false;
};

// Right after ImGui::NewFrame: a Tab request that the frame has just begun stops at items
// of every kind, and goes on from the focused item (1.86 starts again from the first
// one whenever no field is being edited).
void tab_through_every_item();

// Items drawn while it lives are disabled when `disabled`: greyed, deaf to the mouse and
// passed over by Tab. (The widened Tab request would stop at disabled items too, and the
// toolkit lets the keyboard press whatever has the focus.)
class DisabledItems {
 public:
  explicit DisabledItems(bool disabled = true);
  ~DisabledItems();
  DisabledItems(const DisabledItems&) = delete;
  DisabledItems& operator=(const DisabledItems&) = delete;

 private:
  bool disabled_;
  bool tab_widened_ = false;
};

}  // namespace gf
