// One rebindable control of the player's helicopter: the key, mouse axis or
// button, joystick axis, trackball or button bound to it turns every event
// that matches into a value from 0 to 1 (negated when inverted), which goes
// to its callback. The binding is kept in the preferences as "type code
// part" and changes when the settings bind the control to a new event.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Game {

class MenuHost;

// Scales mouse and trackball motion for every control; "mouse_factor".
extern float mouseFactor;

class InputHandler {
public:
    enum Type : std::uint32_t {
        None = 0,
        MouseAxis = 1,         // code 0: x motion, else y motion
        MouseButton = 2,       // SDL mouse button number
        Keyboard = 3,          // SDL key symbol
        JoystickAxis = 4,      // axis index
        JoystickTrackball = 5, // code 0: x motion, else y motion (any ball)
        JoystickHat = 6,       // not supported: never reacts, has no name
        JoystickButton = 7,    // button index
    };
    enum AxisMode : std::uint32_t {
        FullAxis = 0, // the whole travel of a joystick axis maps to 1 ... 0
        HalfAxis = 1, // one half of an axis maps to 0 ... 1
    };
    enum AxisPart : std::uint32_t {
        Positive = 0,
        Negative = 1,
    };
    using Callback = void (*)(InputHandler* handler, float value);

    // Registers the defaults' text as the key's default and takes the binding
    // stored under preferenceKey.
    InputHandler(MenuHost* host, std::string preferenceKey, AxisMode mode, Callback callback, Type defaultType,
                 unsigned defaultCode, AxisPart defaultPart);
    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;

    // Sends the new value for an event that matches the binding; events of
    // types no control reads send the last value again.
    void HandleEvent(SDL_Event* event);
    // Binds to the input behind a key or button press or a large enough axis
    // motion and stores the binding at once; false (nothing changes) for any
    // other event.
    bool tryBindToEvent(SDL_Event* event);
    // The binding as the settings show it; empty when unbound, for a hat,
    // for an unknown type or key, and when the text cannot be formatted.
    std::wstring currentlyBoundName();
    // "%u %u %u" of type, code and part, or "0 0 0" when unbound.
    std::string PreferenceValue();
    void unbind();

    // Not clamped; stored under "mouse_factor" at once.
    static void SetMouseFactor(float factor);
    static void ReloadMouseFactor();
    static float GetMouseFactor();

    // Reads up to three unsigned decimal numbers, each after optional white
    // space, into type, code and part. Reading stops at the first number
    // that is missing, malformed or beyond 32 bits, leaving it and the rest
    // as they were.
    static void ParseBinding(const char* text, std::uint32_t& type, std::uint32_t& code, std::uint32_t& part);

    // The format to hand swprintf: the translation when it has the same
    // conversions as the English text, in the same order, else the English
    // text; so a table entry can never make swprintf read arguments that
    // are not there.
    static std::wstring SafeFormat(const std::wstring& english, const std::wstring& translated);

    MenuHost* host;
    Callback callback;
    bool inverted = false;
    bool bound = true;
    float value = 0.0f;
    std::string preferenceKey;
    AxisMode axisMode;
    std::uint32_t type;
    std::uint32_t code;
    std::uint32_t axisPart;

private:
    // The value for an event, or nothing when the event does not concern
    // this control.
    std::optional<float> valueFor(const SDL_Event& event) const;
    bool passesPart(int motion) const;
    void store();
};

} // namespace Game
