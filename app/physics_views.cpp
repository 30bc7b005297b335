#include "physics_views.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QMenu>

#include "error_box.h"
#include "light_curve_window.h"
#include "main_unit.h"
#include "surface_view.h"

PhysicsViews::PhysicsViews(TMainForm& form) : QObject(&form), form_(form)
{
    RayTracedImages = NewAction(QStringLiteral("Ray-Traced Images"), QKeySequence(Qt::Key_R));
    RayTracedImages->setCheckable(true);
    RayTracedImages->setChecked(form_.RayTraced());
    connect(RayTracedImages, &QAction::triggered, this,
            [this](bool checked) { RunGuarded([&] { form_.SetRayTraced(checked); }); });
    // The form's state is the one that counts; the command line, for one, sets it directly.
    connect(&form_, &TMainForm::RayTracedChanged, RayTracedImages, &QAction::setChecked);

    LightCurve = NewAction(QStringLiteral("Light Curve"), QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(LightCurve, &QAction::triggered, this,
            [this] { RunGuarded([this] { ShowLightCurve(); }); });

    SaveFrameAs =
        NewAction(QStringLiteral("Save Frame As\u2026"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(SaveFrameAs, &QAction::triggered, this,
            [this] { RunGuarded([this] { AskAndSaveFrame(); }); });
}

QAction* PhysicsViews::NewAction(const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    form_.addAction(action);  // the keys work wherever the focus is in the window
    return action;
}

void PhysicsViews::AddActionsTo(QMenu* menu)
{
    menu->addAction(RayTracedImages);
    menu->addAction(LightCurve);
    menu->addAction(SaveFrameAs);
}

void PhysicsViews::ShowLightCurve()
{
    if (curveWindow_ == nullptr) {
        curveWindow_ = new LightCurveWindow(form_, *this);
    }
    curveWindow_->show();
    curveWindow_->raise();
    curveWindow_->activateWindow();
}

bool PhysicsViews::SaveFrame(const QString& fileName)
{
    const lens::DrawingSurface& surface = form_.Image->Canvas();
    const QImage frame(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(),
                       surface.Height(), surface.BytesPerLine(), QImage::Format_RGB32);
    QImageWriter writer(fileName, "png");
    if (writer.write(frame)) {
        return true;
    }
    ShowErrorBox(QStringLiteral("Cannot save the frame to %1: %2")
                     .arg(QDir::toNativeSeparators(fileName), writer.errorString()));
    return false;
}

void PhysicsViews::AskAndSaveFrame()
{
    const QString fileName = QFileDialog::getSaveFileName(
        &form_, QStringLiteral("Save Frame As"),
        QDir::current().filePath(QStringLiteral("pointlens-frame.png")),
        QStringLiteral("PNG pictures (*.png)"));
    if (!fileName.isEmpty()) {
        SaveFrame(fileName);
    }
}
