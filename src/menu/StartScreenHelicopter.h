// One helicopter on the start screen's carousel: its model placed on the
// circle, turning about itself, standing on a glossy floor square and, with
// the mirror effect, over its own darkened reflection.
#pragma once

#include "core/Math.h"
#include "gra/Drawable.h"
#include "menu/CarouselGeometry.h"

#include <memory>

namespace Gra {
class ComplexObject;
class Effect;
class Renderer;
} // namespace Gra

namespace Game {

class HelicopterDescription;

class StartScreenHelicopter : public Gra::AnimatedObject, public Gra::Object3D {
public:
    // Loads the model (hidden until Show). The effect "startup_mirror" must
    // be registered first.
    StartScreenHelicopter(Gra::Renderer* renderer, const HelicopterDescription* description);
    ~StartScreenHelicopter() override;
    // The model keeps a pointer to this object's matrix.
    StartScreenHelicopter(const StartScreenHelicopter&) = delete;
    StartScreenHelicopter& operator=(const StartScreenHelicopter&) = delete;

    // Registers the helicopter (animated and opaque) and its model; Hide
    // takes them all out again.
    void Show();
    void Hide();

    void SetPosition(float angle) { turn.position = angle; }
    void SetRadius(float radius) { turn.radius = radius; }
    void SetHighlight(bool on) { turn.setHighlight(on); }
    // The direction every helicopter that is not selected faces.
    static void SetStaticAngle(float angle);
    static float GetStaticAngle();
    void SetCircleCenter(const Math::Vector& centre);

    void animate(float seconds) override;
    void render() override;

    const HelicopterDescription* GetDescription() const { return description; }
    const Carousel::Spin& GetTurn() const { return turn; }
    const Carousel::Heights& GetHeights() const { return heights; }
    const Math::Matrix& GetModelMatrix() const { return modelMatrix; }
    // The GL program that draws the reflection; 0 when the effect is not
    // supported.
    unsigned GetMirrorProgram() const { return mirrorProgram; }

private:
    Carousel::Spin turn;
    Carousel::Heights heights;
    unsigned mirrorTexture = 0;
    std::unique_ptr<Gra::ComplexObject> model;
    Gra::Effect* mirrorEffect = nullptr;
    Math::Matrix modelMatrix;
    unsigned mirrorProgram = 0;
    Gra::Renderer* renderer;
    const HelicopterDescription* description;
    Math::Vector circleCentre;
};

inline void show_heli(StartScreenHelicopter* heli)
{
    heli->Show();
}
inline void hide_heli(StartScreenHelicopter* heli)
{
    heli->Hide();
}

} // namespace Game
