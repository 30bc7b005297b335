#pragma once

#include <QString>

#include "lens/core/sprite_bitmap.h"

class QSize;
class QWidget;
class RunPace;

/// What the controls and views ask of the window that shows the frames: its widget, the image
/// area, the pace, redraws, notices, new pictures and a dragged body. The window implements it;
/// they never see the window's class.
class FrameHost {
public:
    /// The window: the parent of the controls' actions, menus and windows.
    virtual QWidget& Window() = 0;
    /// The image area: the size the drawing surface was made at, which every run starts from
    /// whatever the window's size.
    virtual QSize ImageSize() const = 0;
    /// Decides pass by pass whether the loop composes or holds, and how long it sleeps.
    virtual RunPace& Pace() = 0;

    /// Composes the frame again from the current state without advancing the body, and has it
    /// shown.
    virtual void RedrawFrame() = 0;
    /// RedrawFrame, if a run is going and holds its frame; otherwise the next frame shows the
    /// change anyway.
    virtual void RedrawHeldFrame() = 0;
    /// Composes the next frame, one MotionStep on, and has it shown: one step of a held run.
    virtual void StepFrame() = 0;
    /// Shows `text` briefly in the notice over the picture.
    virtual void Tell(const QString& text) = 0;

    /// The picture file `fileName` as the body: flipped when the body is upright, and the user
    /// told when none of it is bright enough to be drawn. Throws as LoadPicture does.
    virtual lens::SpriteBitmap LoadBody(const QString& fileName) = 0;
    /// The picture file `fileName` as the lens, the user told when none of it can be drawn.
    virtual lens::SpriteBitmap LoadLens(const QString& fileName) = 0;
    /// Makes `sprite` the body from the next frame on.
    virtual void SetBodyBitmap(lens::SpriteBitmap sprite) = 0;
    /// Makes `sprite` the lens from the next frame on, centred on the lens centre at once.
    virtual void SetLensBitmap(lens::SpriteBitmap sprite) = 0;
    /// Puts the body's centre pixel, unlensed, at surface pixel (x, y), shows its offset on the
    /// scroll bar and redraws the frame.
    virtual void PlaceBodyAt(int x, int y) = 0;

protected:
    ~FrameHost() = default;
};
