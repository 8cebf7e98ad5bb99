/*
 * Runs the preset selector as a small state machine: the entry field of PresetMenuState picks
 * whether the menu, the name field or the delete confirmation is drawn, and actions in one frame
 * set what the next one shows. Loading sends values through the setter and then records them as
 * the reference for the edited mark. Saving, renaming and deleting work on files in the user
 * folder and read the list again afterwards. The message field carries failures between these
 * steps: empty means success, and otherwise its text appears as a tooltip.
 */
#include "editor/preset_menu.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "editor/editor_state.h"
#include "editor/presets.h"
#include "editor/widgets.h"
#include "identity.h"
#include "state/state_document.h"

namespace veltrano::editor {
namespace {

namespace fs = std::filesystem;
using Entry = PresetMenuState::Entry;

// ImGui takes a widget's identity from the part after ### and displays only what precedes it.
constexpr const char* kPrevious = "<###preset_previous";
constexpr const char* kNext = ">###preset_next";
constexpr const char* kModifiedMark = " *";
// Tall enough for the factory presets, a dozen user presets and the actions
// before the list scrolls; the window is at least 440 points high.
constexpr float kMenuListMaxHeight = 400.0f;

fs::path user_folder() { return fw::user_preset_folder(comp_info().vendor, comp_info().name); }

// Covers the whole parameter map, including parameters presets leave out, so that index i here
// matches entry i of the map when modified() compares them.
std::vector<double> values_of(const CompParams& params) {
    std::vector<double> values;
    for (const fw::ParamEntry& entry : params.param_map()) values.push_back(entry.param->normalized());
    return values;
}

bool modified(const PresetMenuState& menu, const CompParams& params) {
    // Before a first load, and after a delete, there is no reference, so nothing counts as edited.
    // Otherwise the exact comparison relies on the reference having been read back from the
    // parameters themselves.
    if (menu.loaded.empty()) return false;
    const auto entries = params.param_map();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].in_presets && entries[i].param->normalized() != menu.loaded[i]) return true;
    return false;
}

void list_user_presets(PresetMenuState& menu, const CompParams& params) {
    // Replaces the whole vector, so references to its elements do not survive this call; it must
    // not run inside a loop over the list.
    menu.user_presets = fw::list_user_presets(user_folder(), comp_info().preset_extension, params);
    menu.listed = true;
}

// The index must be below the number of factory presets. The user preset is dropped, since its
// presence is what makes the menu treat a user preset as the loaded one.
void load_factory(EditorState& state, CompParams& params, fw::ParamSetter& setter, size_t index) {
    state.preset_index = index;
    state.presets.user.reset();
    apply_snapshot(FACTORY_PRESETS[index], params, setter);
    state.presets.loaded = values_of(params);
    state.presets.message.clear();
}

// The preset read onto a copy of the live values (what it does not name
// stays), then sent as one gesture per parameter a preset carries.
void load_user(EditorState& state, CompParams& params, fw::ParamSetter& setter, const fw::UserPreset& preset) {
    CompParams scratch;
    const auto live = params.param_map(), copy = scratch.param_map();
    for (size_t i = 0; i < live.size(); ++i) copy[i].param->set_normalized(live[i].param->normalized());
    // Reading into the scratch copy first means a document that fails part way changes no live
    // parameter, and the earlier selection and its reference stay in place.
    if (!fw::read_preset_document(scratch, preset.document)) {
        state.presets.message = "\"" + preset.name + "\" could not be loaded";
        return;
    }
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i].in_presets) setter.set_once(*live[i].param, copy[i].param->normalized());
    state.presets.user = preset;
    state.presets.loaded = values_of(params);
    state.presets.message.clear();
}

// Factory presets, then the readable user presets: what Previous and Next step through.
size_t choice_count(const PresetMenuState& menu) {
    size_t count = FACTORY_PRESETS.size();
    // Adds 1 for a readable preset and 0 otherwise.
    for (const fw::UserPreset& preset : menu.user_presets) count += preset.readable();
    return count;
}

// Choices number the factory presets from 0 and continue with the readable user presets. With 10
// factory presets, the third readable user preset is choice 12. A loaded preset whose file is no
// longer among the readable ones counts as choice 0.
size_t current_choice(const EditorState& state) {
    if (!state.presets.user) return std::min<size_t>(state.preset_index, FACTORY_PRESETS.size() - 1);
    size_t choice = FACTORY_PRESETS.size();
    for (const fw::UserPreset& preset : state.presets.user_presets) {
        if (!preset.readable()) continue;
        if (preset.file == state.presets.user->file) return choice;
        ++choice;
    }
    return 0;
}

void load_choice(EditorState& state, CompParams& params, fw::ParamSetter& setter, size_t choice) {
    if (choice < FACTORY_PRESETS.size()) return load_factory(state, params, setter, choice);
    size_t user = FACTORY_PRESETS.size();
    for (const fw::UserPreset& preset : state.presets.user_presets)
        if (preset.readable() && user++ == choice) return load_user(state, params, setter, preset);
}

void step(EditorState& state, CompParams& params, fw::ParamSetter& setter, int direction) {
    // Stepping may come before the menu was ever opened, when the list has not been read yet.
    if (!state.presets.listed) list_user_presets(state.presets, params);
    const size_t count = choice_count(state.presets);
    // The count is added before the remainder because % keeps a negative sign in C++. From choice
    // 0 of 12, Previous gives (0 + 12 - 1) % 12 = 11, the last one.
    const auto next = (std::ptrdiff_t(current_choice(state)) + std::ptrdiff_t(count) + direction) % std::ptrdiff_t(count);
    load_choice(state, params, setter, size_t(next));
}

// Saves the live values (or, renaming, the preset's own) under `name`.
bool save_as(EditorState& state, CompParams& params, const std::string& name, fw::SaveMode mode,
             const fw::ParamSet& values) {
    PresetMenuState& menu = state.presets;
    const auto document = fw::write_preset_document(values, comp_info().version, name);
    // A document that could not be written becomes a result with an error, so both kinds of
    // failure leave through the same check below.
    const fw::SaveResult saved =
        document ? fw::save_user_preset(user_folder(), comp_info().preset_extension, name, *document, mode, params)
                 : fw::SaveResult{{}, "the values could not be written"};
    if (!saved.error.empty()) {
        menu.message = saved.error;
        return false;
    }
    menu.message.clear();
    // Reads the saved file back, so the menu holds what was stored. The name may be a reference
    // into the old menu.user, as it is for Save, and must not be used after this assignment. The
    // reference values are left to the caller, because the saved values need not be the live ones.
    menu.user = fw::read_user_preset(saved.file, params);
    list_user_presets(menu, params);
    return true;
}

void rename(EditorState& state, CompParams& params, const std::string& name) {
    PresetMenuState& menu = state.presets;
    CompParams kept;
    // The stored document supplies the values, so edits made since loading are not written by a
    // rename and stay marked.
    if (!menu.user || !fw::read_preset_document(kept, menu.user->document)) return;
    // Copied first, because save_as() replaces menu.user. The old file is removed only once the
    // new one has been saved, so a refused name leaves the preset as it was.
    const fs::path old_file = menu.user->file;
    if (!save_as(state, params, name, fw::SaveMode::refuse_existing, kept)) return;
    std::error_code ignored;
    fs::remove(old_file, ignored);
    // The list read within save_as() still contained the old file.
    list_user_presets(menu, params);
}

void commit_entry(EditorState& state, CompParams& params) {
    PresetMenuState& menu = state.presets;
    const auto name = fw::preset_name(menu.typed.data());
    if (!name) {
        menu.message = "a preset needs a name";
        return;
    }
    // One name, one preset: the menu would show two of the same.
    if (std::ranges::any_of(FACTORY_PRESETS, [&](const SettingsSnapshot& p) { return *name == p.name; })) {
        menu.message = "a factory preset has this name";
        return;
    }
    // The live values have just become the preset's, so they are the new reference. A rename skips
    // this, since it does not save them.
    if (menu.entry == Entry::save_as && save_as(state, params, *name, fw::SaveMode::refuse_existing, params))
        menu.loaded = values_of(params);
    if (menu.entry == Entry::rename) rename(state, params, *name);
    // A refusal leaves its message set, which keeps the name field open for another try.
    if (menu.message.empty()) menu.entry = Entry::none;
}

void open_entry(PresetMenuState& menu, Entry entry, const std::string& text) {
    menu.entry = entry;
    menu.typed.fill('\0');
    // string::copy() writes no terminator; the zero fill and the byte held back keep the buffer
    // terminated, and a longer text is cut.
    text.copy(menu.typed.data(), menu.typed.size() - 1);
    menu.focus_entry = true;
    menu.message.clear();
}

// The typed name in place of the menu: Enter saves, Escape or a click
// elsewhere cancels; a refusal stays open with its reason beside it.
void draw_name_entry(EditorState& state, CompParams& params, float width) {
    PresetMenuState& menu = state.presets;
    // Remembered for the whole frame: the field may not be active yet when focus has only just
    // been requested, and the check below would take that for a cancel.
    const bool focusing = menu.focus_entry;
    if (focusing) ImGui::SetKeyboardFocusHere();
    menu.focus_entry = false;
    ImGui::SetNextItemWidth(width);
    const bool enter = ImGui::InputText("##preset_name", menu.typed.data(), menu.typed.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (enter) {
        commit_entry(state, params);
        // Enter ends the editing of the field, so without a new focus request the next frame would
        // close it and lose the reason for the refusal.
        if (menu.entry != Entry::none) menu.focus_entry = true;
    } else if (!focusing && !ImGui::IsItemActive()) {
        menu.entry = Entry::none;
        menu.message.clear();
    }
    if (!menu.message.empty()) ImGui::SetTooltip("%s", menu.message.c_str());
}

void draw_delete_confirmation(EditorState& state, CompParams& params, CenteredRow& row) {
    PresetMenuState& menu = state.presets;
    if (themed_button("Delete###preset_delete") && menu.user) {
        std::error_code ec;
        // The error_code overload reports a failure without throwing. Either way the selection is
        // dropped and the folder read again, so a file that could not be removed is listed again,
        // with the reason kept in the message.
        fs::remove(menu.user->file, ec);
        menu.message = ec ? ec.message() : std::string();
        menu.user.reset();
        menu.loaded.clear();
        list_user_presets(menu, params);
        menu.entry = Entry::none;
    }
    // Tested again because the button above may just have reset menu.user.
    themed_tooltip(menu.user ? ("Delete \"" + menu.user->name + "\" for good").c_str() : "");
    row.next(widget_height());
    if (themed_button("Keep###preset_keep")) menu.entry = Entry::none;
}

void draw_user_entries(EditorState& state, CompParams& params, fw::ParamSetter& setter) {
    PresetMenuState& menu = state.presets;
    if (menu.user_presets.empty()) return;
    separator_horizontal();
    for (const fw::UserPreset& preset : menu.user_presets) {
        // Unreadable files stay visible with their reason but cannot be chosen, which matches what
        // stepping skips.
        if (!preset.readable()) {
            ImGui::TextDisabled("%s (unreadable)", preset.name.c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", preset.error.c_str());
            continue;
        }
        const bool selected = menu.user && menu.user->file == preset.file;
        // The file makes up the identity, so presets with equal names remain separate items. The
        // function returns straight after a load.
        if (themed_selectable((preset.name + "###user:" + fw::utf8_of(preset.file)).c_str(), selected, -1.0f))
            return load_user(state, params, setter, preset);
    }
}

void draw_actions(EditorState& state, CompParams& params) {
    PresetMenuState& menu = state.presets;
    separator_horizontal();
    if (themed_selectable("Save As...", false, -1.0f))
        open_entry(menu, Entry::save_as, menu.user ? menu.user->name : std::string(preset_label(state.preset_index)));
    // The remaining actions change or remove a file, which only a user preset has.
    if (!menu.user) return;
    // The reference is renewed only if the save succeeded, so the edited mark stays after a
    // failure.
    if (themed_selectable("Save", false, -1.0f) &&
        save_as(state, params, menu.user->name, fw::SaveMode::replace, params))
        menu.loaded = values_of(params);
    if (themed_selectable("Rename...", false, -1.0f)) open_entry(menu, Entry::rename, menu.user->name);
    if (themed_selectable("Delete...", false, -1.0f)) menu.entry = Entry::confirm_delete;
}

void draw_menu(EditorState& state, CompParams& params, fw::ParamSetter& setter, float width) {
    const bool open =
        begin_themed_combo("##preset_menu", preset_menu_label(state, params).c_str(), width, kMenuListMaxHeight);
    // A preset that would not load says why on the closed menu.
    if (!open && !state.presets.message.empty()) themed_tooltip(state.presets.message.c_str());
    // The closing call at the end belongs to an open menu only.
    if (!open) return;
    // The folder is read as the menu opens, on this (the GUI) thread.
    if (ImGui::IsWindowAppearing() || !state.presets.listed) list_user_presets(state.presets, params);
    for (size_t i = 0; i < FACTORY_PRESETS.size(); ++i)
        if (themed_selectable(FACTORY_PRESETS[i].name, !state.presets.user && i == state.preset_index, -1.0f))
            load_factory(state, params, setter, i);
    draw_user_entries(state, params, setter);
    // Comes after the loop over the user presets, because Save reads the list again and replaces
    // it.
    draw_actions(state, params);
    end_themed_combo();
}

}  // namespace

float preset_selector_width(float menu_width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // One spacing on either side of the menu: with a menu of 160, spacing of 8 and buttons of 20,
    // the result is 216.
    return menu_width + 2.0f * spacing + widget_width(kPrevious) + widget_width(kNext);
}

std::string preset_menu_label(const EditorState& state, const CompParams& params) {
    const PresetMenuState& menu = state.presets;
    std::string label = menu.user ? menu.user->name : preset_label(state.preset_index);
    if (modified(menu, params)) label += kModifiedMark;
    return label;
}

void draw_preset_selector(CenteredRow& row, EditorState& state, CompParams& params, fw::ParamSetter& setter,
                          float menu_width) {
    // Handled before the menu is drawn, so the label already names the new choice in this frame; a
    // click on Next shows in the following one.
    if (themed_button(kPrevious)) step(state, params, setter, -1);
    themed_tooltip("Previous preset");
    row.next(widget_height());
    switch (state.presets.entry) {
        case Entry::none: draw_menu(state, params, setter, menu_width); break;
        case Entry::save_as:
        case Entry::rename: draw_name_entry(state, params, menu_width); break;
        // Takes the row itself because it places two buttons where the other modes place one item.
        case Entry::confirm_delete: draw_delete_confirmation(state, params, row); break;
    }
    row.next(widget_height());
    if (themed_button(kNext)) step(state, params, setter, 1);
    themed_tooltip("Next preset");
}

}  // namespace veltrano::editor
