// The start screen's carousel: every installed helicopter on a circle, the
// selected one in front of the camera. Choosing another turns the circle the
// short way round until it stands in front. While the start screen is shown
// the carousel is the renderer's camera.
#pragma once

#include "gra/Drawable.h"
#include "menu/CarouselGeometry.h"

#include <memory>
#include <string>
#include <vector>

namespace Gra {
class Renderer;
}

namespace Game {

class StartScreenHelicopter;

class HelicopterSelectionCircle : public Gra::Camera, public Gra::AnimatedObject {
public:
    // One carousel helicopter per installed helicopter, in identifier order;
    // the first is selected. Registers nothing. Without any helicopter
    // installed it raises the error of SelectHelicopter.
    explicit HelicopterSelectionCircle(Gra::Renderer* renderer);
    // Leaves the renderer's lists and clears its camera.
    ~HelicopterSelectionCircle() override;
    HelicopterSelectionCircle(const HelicopterSelectionCircle&) = delete;
    HelicopterSelectionCircle& operator=(const HelicopterSelectionCircle&) = delete;

    // Becomes the camera and registers the helicopters; Hide undoes both.
    void Show();
    void Hide();

    // Starts the turn toward helicopter index; an index past the last raises
    // an Error and keeps the selection.
    void SelectHelicopter(unsigned index);
    // The first helicopter with that identifier; an unknown one changes
    // nothing.
    void SelectHelicopter(const std::string& id);
    const std::string& GetSelectedHelicopterID() const;
    unsigned GetSelectedIndex() const { return selectedIndex; }

    void ApplyTransformation() override;
    void GetCameraPosition(Math::Vector& position) override;
    void animate(float seconds) override;

    const std::vector<std::unique_ptr<StartScreenHelicopter>>& GetHelicopters() const { return helicopters; }
    const Carousel::Layout& GetLayout() const { return layout; }
    const Carousel::Turn& GetTurn() const { return turn; }
    bool IsShown() const { return shown; }

private:
    Carousel::Layout layout;
    Carousel::Turn turn;
    bool shown = false;
    unsigned selectedIndex = unsigned(-1);
    std::vector<std::unique_ptr<StartScreenHelicopter>> helicopters;
    Gra::Renderer* renderer;
};

} // namespace Game
