// The text field of the engine's windows keeps the editing shortcuts working
// inside a host that would take them as its own menu commands: Command with
// x, c, v or a (and no other modifier) goes to the field.
#pragma once

#include <string>

class VKTextFieldV1 {
public:
    enum class Command { None, Cut, Copy, Paste, SelectAll };

    static constexpr unsigned long kCommandKeyMask = 0x100000;

    // The editing command of a key event, or None for the inherited handling.
    // Device-dependent low bits are ignored; Caps Lock (0x10000) or any other
    // modifier besides Command gives None.
    static Command EditingCommandFor(unsigned long modifierFlags, std::string const& charactersIgnoringModifiers)
    {
        if ((modifierFlags & ~kCommandKeyMask) >= 0x10000) return Command::None;
        if (charactersIgnoringModifiers == "x") return Command::Cut;
        if (charactersIgnoringModifiers == "c") return Command::Copy;
        if (charactersIgnoringModifiers == "v") return Command::Paste;
        if (charactersIgnoringModifiers == "a") return Command::SelectAll;
        return Command::None;
    }
};
