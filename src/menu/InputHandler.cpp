/*
 * Turns SDL events into control values and keeps each control's binding in step with the
 * preferences. The constructor registers the default binding as text and then reads the stored one
 * over it. HandleEvent asks valueFor whether an event matches, clamps the result, applies
 * inversion and calls the callback. tryBindToEvent and unbind change the binding and write it out
 * through store, which uses the text PreferenceValue builds and ParseBinding reads back. All
 * controls share one mouse factor, which is also reread from the preferences whenever a control is
 * constructed.
 */
#include "menu/InputHandler.h"

#include "os/Localisator.h"
#include "os/UserDefaults.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <vector>

namespace Game {

float mouseFactor = 0.5f;

namespace {

// 1/32768: a joystick axis value to -1 ... 1.
constexpr float AxisScale = 3.0517578e-5f;
const char* const MouseFactorKey = "mouse_factor";
constexpr float DefaultMouseFactor = 0.5f;

OS::UserDefaults* defaults()
{
    return OS::UserDefaults::StandardDefaults();
}

// Each conversion of a printf format as written ("%u", "%-3S"), in order;
// "%%" is text, not a conversion.
std::vector<std::wstring> conversions(const std::wstring& format)
{
    static const std::wstring modifiers = L"-+ #0'123456789*.$hlLqjzt";
    std::vector<std::wstring> found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%')
            continue;
        std::size_t end = i + 1;
        while (end < format.size() && modifiers.find(format[end]) != std::wstring::npos)
            ++end;
        if (end == format.size()) {
            // A conversion cut off by the end of the text.
            found.push_back(format.substr(i));
            break;
        }
        // Only a bare "%%" is skipped. Something like "%5%" counts as a conversion, so a
        // translation has to repeat it exactly.
        if (format[end] != L'%' || end != i + 1)
            found.push_back(format.substr(i, end - i + 1));
        // Continues behind the conversion's last character, so the second sign of "%%" is not
        // taken for the start of another conversion.
        i = end;
    }
    return found;
}

// swprintf into the 255 characters a name may have; the empty name when
// formatting fails (a text that does not fit, a key name that does not
// convert).
template <class... Args>
std::wstring formatName(const std::wstring& format, Args... args)
{
    wchar_t buffer[255];
    // The size counts wide characters, not bytes, and includes the terminator, so the longest name
    // has 254 characters.
    const int written = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], format.c_str(), args...);
    if (written < 0)
        return std::wstring();
    return std::wstring(buffer, static_cast<std::size_t>(written));
}

} // namespace

InputHandler::InputHandler(MenuHost* host_, std::string preferenceKey_, AxisMode mode, Callback callback_,
                           Type defaultType, unsigned defaultCode, AxisPart defaultPart)
    : host(host_), callback(callback_), preferenceKey(std::move(preferenceKey_)), axisMode(mode), type(defaultType),
      code(defaultCode), axisPart(defaultPart)
{
    // Has to precede PreferenceValue, which writes "0 0 0" for an unbound control whatever its
    // type, code and part say.
    bound = (type != None);
    defaults()->SetDefaultStringForKey(PreferenceValue().c_str(), preferenceKey.c_str());
    if (char* stored = defaults()->GetStringForKey(preferenceKey.c_str())) {
        // The fields still hold the defaults here, so a short or damaged text replaces only what
        // could be read: "3 97" sets type and code and keeps the default part.
        ParseBinding(stored, type, code, axisPart);
        delete[] stored;
    }
    // The stored type may differ from the default one: a stored 0 leaves the control unbound even
    // if it has a default binding.
    bound = (type != None);
    ReloadMouseFactor();
}

void InputHandler::ParseBinding(const char* text, std::uint32_t& type, std::uint32_t& code, std::uint32_t& part)
{
    std::uint32_t* fields[3] = {&type, &code, &part};
    const char* p = text;
    for (std::uint32_t* field : fields) {
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        if (*p < '0' || *p > '9')
            return;
        std::uint64_t number = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            number = number * 10 + static_cast<std::uint64_t>(*p - '0');
            // Checked after every digit, so the 64-bit number cannot overflow however long the
            // text is. 4294967295 is accepted; 4294967296 ends the parsing with this field
            // untouched.
            if (number > std::numeric_limits<std::uint32_t>::max())
                return;
        }
        *field = static_cast<std::uint32_t>(number);
    }
}

std::string InputHandler::PreferenceValue()
{
    if (!bound)
        return "0 0 0";
    // Three numbers of up to 10 digits, two blanks and the terminator need 33 characters at most.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%u %u %u", static_cast<unsigned>(type), static_cast<unsigned>(code),
                  static_cast<unsigned>(axisPart));
    return buffer;
}

void InputHandler::store()
{
    defaults()->SetStringForKey(PreferenceValue().c_str(), preferenceKey.c_str());
}

void InputHandler::unbind()
{
    bound = false;
    type = None;
    store();
}

// Zero passes for both parts, so a half axis returning to its centre still delivers the value 0.
bool InputHandler::passesPart(int motion) const
{
    if (axisPart == Positive && motion < 0)
        return false;
    if (axisPart == Negative && motion > 0)
        return false;
    return true;
}

// No value means the event is ignored and the callback stays silent; 0 is a real value, such as a
// key being released.
std::optional<float> InputHandler::valueFor(const SDL_Event& event) const
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (type != Keyboard || static_cast<std::uint32_t>(event.key.keysym.sym) != code)
            return std::nullopt;
        return event.type == SDL_KEYDOWN ? 1.0f : 0.0f;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (type != MouseButton || event.button.button != code)
            return std::nullopt;
        return event.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // The binding holds no device number, so the same button on any joystick matches. The axis
        // case below works alike.
        if (type != JoystickButton || event.jbutton.button != code)
            return std::nullopt;
        return event.type == SDL_JOYBUTTONDOWN ? 1.0f : 0.0f;
    case SDL_MOUSEMOTION: {
        if (type != MouseAxis)
            return std::nullopt;
        const int motion = code == 0 ? event.motion.xrel : event.motion.yrel;
        if (!passesPart(motion))
            return std::nullopt;
        // The direction was already checked by passesPart, so only the size counts. With a factor
        // of 0.5, one pixel gives 0.5 and three give 1.5, which HandleEvent cuts to 1.
        return std::fabs(static_cast<float>(motion) * mouseFactor);
    }
    case SDL_JOYBALLMOTION: {
        if (type != JoystickTrackball)
            return std::nullopt;
        const int motion = code == 0 ? event.jball.xrel : event.jball.yrel;
        if (!passesPart(motion))
            return std::nullopt;
        return std::fabs(static_cast<float>(motion) * mouseFactor);
    }
    case SDL_JOYAXISMOTION: {
        if (type != JoystickAxis || event.jaxis.axis != code)
            return std::nullopt;
        const int a = event.jaxis.value;
        if (axisMode == HalfAxis) {
            if (!passesPart(a))
                return std::nullopt;
            return std::fabs(static_cast<float>(a) * AxisScale);
        }
        // The whole travel runs backwards: -32768 gives 1, the centre 0.5 and 32767 almost 0. The
        // part plays no role in this mode.
        return std::fabs((static_cast<float>(a) * AxisScale - 1.0f) * -0.5f);
    }
    case SDL_JOYHATMOTION:
        // Hats are not supported; a stored hat binding simply never reacts.
        return std::nullopt;
    default:
        // Focus changes, quitting and the like: the last value again.
        return value;
    }
}

void InputHandler::HandleEvent(SDL_Event* event)
{
    if (!bound || event == nullptr)
        return;
    const std::optional<float> next = valueFor(*event);
    if (!next)
        return;
    value = *next;
    // An infinite value becomes 1 here, while one that is not a number fails this comparison and
    // is left to the next test.
    if (value > 1.0f)
        value = 1.0f;
    // Not a number (a mouse factor of "nan" or "inf" in the preferences)
    // counts as no input rather than reaching the helicopter.
    if (!(value >= 0.0f))
        value = 0.0f;
    // Comes after the clamping, which would otherwise turn every negated value into 0.
    if (inverted)
        value = -value;
    if (callback)
        callback(this, value);
}

// Only presses bind, not releases, so letting go of the Return key that started the waiting does
// not become the binding. The new binding is gathered in locals, which leaves the old one whole
// when an event is refused.
bool InputHandler::tryBindToEvent(SDL_Event* event)
{
    if (event == nullptr)
        return false;
    std::uint32_t newType = None, newCode = 0, newPart = Positive;
    switch (event->type) {
    case SDL_KEYDOWN:
        newType = Keyboard;
        newCode = static_cast<std::uint32_t>(event->key.keysym.sym);
        break;
    case SDL_MOUSEBUTTONDOWN:
        newType = MouseButton;
        newCode = event->button.button;
        break;
    case SDL_JOYBUTTONDOWN:
        newType = JoystickButton;
        newCode = event->jbutton.button;
        break;
    case SDL_MOUSEMOTION: {
        const int x = event->motion.xrel, y = event->motion.yrel;
        // The larger motion wins; y on a tie.
        const bool useX = std::abs(x) > std::abs(y);
        const float scaled = static_cast<float>(useX ? x : y) * mouseFactor;
        // At a factor of 0.5 one pixel is not enough and two are. The negated comparison also
        // refuses a value that is not a number.
        if (!(std::fabs(scaled) > 0.5f))
            return false;
        newType = MouseAxis;
        newCode = useX ? 0 : 1;
        newPart = scaled < 0.0f ? Negative : Positive;
        break;
    }
    case SDL_JOYAXISMOTION: {
        const float scaled = static_cast<float>(event->jaxis.value) * AxisScale;
        // More than half the deflection is needed: 16384 gives exactly 0.5 and is refused, 16385
        // binds.
        if (!(std::fabs(scaled) > 0.5f))
            return false;
        newType = JoystickAxis;
        newCode = event->jaxis.axis;
        newPart = scaled < 0.0f ? Negative : Positive;
        break;
    }
    default:
        return false;
    }
    type = newType;
    code = newCode;
    axisPart = newPart;
    bound = true;
    store();
    return true;
}

// Conversions are compared as written, so for "Joystick Axis %u %S" a translation with "%S %u" or
// "%u %ls" falls back to English.
std::wstring InputHandler::SafeFormat(const std::wstring& english, const std::wstring& translated)
{
    return conversions(translated) == conversions(english) ? translated : english;
}

std::wstring InputHandler::currentlyBoundName()
{
    OS::Localisator* table = OS::Localisator::StandardLocalisator();
    auto format = [table](const wchar_t* english) {
        return SafeFormat(english, table->getString(english, L"input_device_name"));
    };
    auto axisName = [&]() -> std::wstring {
        return table->getString(code == 0 ? L"X" : L"Y", L"input_device_axis");
    };
    auto partName = [&]() -> std::wstring {
        if (axisMode != HalfAxis)
            return std::wstring();
        return table->getString(axisPart == Negative ? L"Negative" : L"Positive", L"input_axis_part");
    };

    switch (type) {
    case MouseAxis:
        // %S takes wide text and %s below takes a char string, so formats and arguments must
        // change together. The temporary strings live until the call returns.
        return formatName(format(L"Mouse Axis %S %S"), axisName().c_str(), partName().c_str());
    case MouseButton:
        return formatName(format(L"Mouse Button %u"), static_cast<unsigned>(code + 1));
    case Keyboard:
        // Codes past SDL's key table have no name (and must not index it).
        if (code >= static_cast<std::uint32_t>(SDLK_LAST))
            return std::wstring();
        return formatName(format(L"Keyboard %s"), SDL_GetKeyName(static_cast<SDLKey>(code)));
    case JoystickAxis:
        // Axis codes count from 0 and are shown from 1. On a full axis the part is empty, so code
        // 0 reads "Joystick Axis 1" followed by a blank.
        return formatName(format(L"Joystick Axis %u %S"), static_cast<unsigned>(code + 1), partName().c_str());
    case JoystickTrackball:
        return formatName(format(L"Joystick Trackball %S %S"), axisName().c_str(), partName().c_str());
    case JoystickButton:
        return formatName(format(L"Joystick Button %u"), static_cast<unsigned>(code + 1));
    default:
        return std::wstring();
    }
}

void InputHandler::SetMouseFactor(float factor)
{
    mouseFactor = factor;
    defaults()->SetFloatForKey(factor, MouseFactorKey);
}

void InputHandler::ReloadMouseFactor()
{
    defaults()->SetDefaultFloatForKey(DefaultMouseFactor, MouseFactorKey);
    // The file may say "nan" or "inf": such a factor would make every motion
    // worthless, and the sensitivity bar could never leave it.
    const float stored = defaults()->GetFloatForKey(MouseFactorKey);
    // Replaces the factor in memory only; the preferences keep their entry.
    mouseFactor = std::isfinite(stored) ? stored : DefaultMouseFactor;
}

// Rereads the preferences, so a value assigned directly to mouseFactor is lost here;
// SetMouseFactor stores it as well.
float InputHandler::GetMouseFactor()
{
    ReloadMouseFactor();
    return mouseFactor;
}

} // namespace Game
