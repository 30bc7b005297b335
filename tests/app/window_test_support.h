#pragma once

// What the window tests share: a folder of their own, the shipped pictures, a shown window, Go
// chosen from the menu, the frames the core composes to compare with, mouse events, and message
// boxes answered as soon as they are up.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "main_unit.h"

namespace window_test {

/// The folder of the shipped pictures, Lens.bmp and Body.bmp.
inline const QString AssetsDir = QStringLiteral(POINTLENS_ASSETS_DIR);

/// A new temporary folder, which Enter makes the current one. The folder that was current before
/// is current again when this is destroyed, and then the temporary folder is removed.
class CurrentFolder {
public:
    CurrentFolder() : previous_(QDir::currentPath()) {}
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() { QDir::setCurrent(previous_); }

    /// Makes the folder current; false when it could not be made or entered.
    [[nodiscard]] bool Enter() const
    {
        return folder_.isValid() && QDir::setCurrent(folder_.path());
    }
    QString Path() const { return folder_.path(); }
    QString FilePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
};

/// Copies the shipped picture `name` into the current folder.
inline void CopyShippedPicture(const QString& name)
{
    QVERIFY(QFile::copy(AssetsDir + u'/' + name, QDir::current().filePath(name)));
}

/// Copies both shipped pictures into the current folder, as a fresh start of the program finds
/// them.
inline void CopyShippedPictures()
{
    CopyShippedPicture(QStringLiteral("Lens.bmp"));
    CopyShippedPicture(QStringLiteral("Body.bmp"));
}

/// Starts a test as a fresh start of the program in a new folder of its own, which stays the
/// current folder until `folder` is reset; with `shippedPictures`, the two shipped pictures are
/// copied into it.
inline void StartAfresh(std::unique_ptr<CurrentFolder>& folder, bool shippedPictures)
{
    RunState = lens::RunState{};
    folder = std::make_unique<CurrentFolder>();
    QVERIFY(folder->Enter());
    if (shippedPictures) {
        CopyShippedPictures();
    }
}

/// A new main window, shown, once the window system has exposed it.
inline std::unique_ptr<TMainForm> ShownForm()
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        qWarning("the window was not exposed");
    }
    return form;
}

/// A new main window, shown and activated, so that keys typed into it reach it.
inline std::unique_ptr<TMainForm> ActiveForm()
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("the window did not become active");
    }
    return form;
}

/// Chooses Go and returns once the run it starts has ended. Go's handler is queued behind the
/// menu's own handling of the choice, so the posted call is delivered here.
inline void ChooseGo(TMainForm& form)
{
    form.Go1->trigger();
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
}

/// Starts a run on `form`; `script` runs from the event queue after its first frame and must
/// close the window in the end. Returns when the run has ended.
inline void RunWith(TMainForm& form, std::function<void()> script)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&form, &TMainForm::FrameComposed, &form,
                             [once, script = std::move(script)] {
                                 QObject::disconnect(*once);
                                 QTimer::singleShot(0, script);
                             });
    // A check that fails inside the script returns before the window is closed: end the run
    // then, so that the failure is reported instead of the run going on for ever.
    QTimer failed;
    QObject::connect(&failed, &QTimer::timeout, &form, [&form] {
        if (QTest::currentTestFailed()) {
            form.close();
        }
    });
    failed.start(10);
    ChooseGo(form);
}

/// A copy of the surface's pixels as an image.
inline QImage SurfaceImage(const lens::DrawingSurface& surface)
{
    return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                  surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32)
        .copy();
}

/// A surface of `size` filled with black, its brush left black.
inline lens::DrawingSurface BlackSurface(QSize size)
{
    lens::DrawingSurface surface(size.width(), size.height());
    surface.SetBrushColor(lens::Black);
    surface.FillRect(0, 0, size.width(), size.height());
    return surface;
}

/// The frame the core composes from `state` with `options` onto a black surface of `size`, for
/// an image of `imageSize` (the surface's own size when not given).
inline QImage ComposedOnBlack(lens::RunState state, QSize size, const lens::DisplayOptions& options,
                              QSize imageSize = {})
{
    if (!imageSize.isValid()) {
        imageSize = size;
    }
    lens::DrawingSurface surface = BlackSurface(size);
    lens::ComposeFrame(state, surface, options, imageSize.width(), imageSize.height());
    return SurfaceImage(surface);
}

/// Sends a mouse event with the left button as the one that changed, except for a move.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

/// Dismisses every modal message box as soon as it is up, clicking its OK button, and keeps what
/// it showed.
class BoxCatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
    };

    BoxCatcher()
    {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &BoxCatcher::Dismiss);
        timer_.start();
    }

    /// The texts of the boxes caught so far.
    QStringList Texts() const
    {
        QStringList texts;
        for (const Box& box : boxes) {
            texts << box.text;
        }
        return texts;
    }

    std::vector<Box> boxes;

private:
    void Dismiss()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                         box->windowModality()});
        box->button(QMessageBox::Ok)->click();
    }

    QTimer timer_;
};

}  // namespace window_test
