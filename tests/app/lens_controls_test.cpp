// The lens controls on the offscreen platform: the model menu, the settings
// window, the keys that change the mass and the curves, driven as a user would.

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <variant>

#include "lens/models/lens_model.h"
#include "lens_controls.h"
#include "lens_session.h"
#include "lens_settings_window.h"
#include "main_unit.h"
#include "notice.h"
#include "surface_view.h"
#include "window_test_support.h"

namespace {

// Exercises the menu, the bracket keys and the settings window, which all change one lens model in
// the form's session, and reads the outcome back from there. Where one control makes the change,
// the tests also look at the others, since each has to follow the session. An entry is looked up
// by its visible text, with null when none matches, so the names in the tests must equal the
// menu's. Tests that need a frame or the running lens's figures work inside RunWith and close the
// form at its end.
QAction* ModelChoice(TMainForm& form, const QString& text)
{
    for (QAction* choice : form.LensChoice().ModelMenu->actions()) {
        if (choice->text() == text) {
            return choice;
        }
    }
    return nullptr;
}

// The model is a variant and the radius is held by whichever lens it contains, so the helper works
// for all the lenses used here.
double RingRadius(TMainForm& form)
{
    return lens::RingRadiusOf(form.Session().Model());
}

}  // namespace

class LensControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { window_test::StartAfresh(folder_, /*shippedPictures=*/true); }
    void cleanup() { folder_.reset(); }
    void modelMenuIsOneCheckedGroup();
    void bracketsStepTheMassWithinItsRange();
    void bracketsChangeARunningLensAtOnce();
    void slidersChangeTheModel();
    void settingsNameTheLensesAsTheMenuDoes();
    void curvesAreDrawnOverAHeldFrame();

private:
    std::unique_ptr<window_test::CurrentFolder> folder_;
};

void LensControlsTest::modelMenuIsOneCheckedGroup()
{
    const auto form = window_test::ActiveForm();
    QVERIFY(form->ContextMenu->actions().contains(form->LensChoice().ModelMenu->menuAction()));
    QVERIFY(ModelChoice(*form, QStringLiteral("Point Mass"))->isChecked());
    // Point Mass comes last because it is the lens the form starts with. By then another entry is
    // checked, and choosing it is a real change.
    const struct {
        const char* text;
        lens::LensModel model;
    } cases[] = {
        {"Planet", lens::BinaryLens{50, 0.001, 1.2, 0}},
        {"Binary Star", lens::BinaryLens{50, 1, 1, 0}},
        {"Isothermal Sphere", lens::IsothermalSphere{50}},
        {"Point Mass", lens::PointMass{50}},
    };
    for (const auto& c : cases) {
        ModelChoice(*form, QString::fromUtf8(c.text))->trigger();
        QVERIFY(form->Session().Model() == c.model);
        int checked = 0;
        for (QAction* choice : form->LensChoice().ModelMenu->actions()) {
            checked += choice->isChecked() ? 1 : 0;
        }
        QCOMPARE(checked, 1);
        QVERIFY(ModelChoice(*form, QString::fromUtf8(c.text))->isChecked());
    }
    // A binary of other parameters is none of the named ones.
    form->Session().SetModel(lens::BinaryLens{50, 0.3, 2, 0});
    // The group has to allow no checked entry at all. Leaving the last one checked would name a
    // lens that is not the one shown.
    for (QAction* choice : form->LensChoice().ModelMenu->actions()) {
        QVERIFY(!choice->isChecked());
    }
}

void LensControlsTest::bracketsStepTheMassWithinItsRange()
{
    const auto form = window_test::ActiveForm();
    // A step multiplies or divides by the square root of 2: 50 becomes 70.71 here, and the two
    // steps back below give 50 and then 35.36.
    QTest::keyClick(form.get(), Qt::Key_BracketRight);
    QVERIFY(std::fabs(RingRadius(*form) - 50 * std::sqrt(2.0)) < 1e-12);
    // A change with no other sign on a blank field says what it did.
    QVERIFY(form->Notices().isVisible());
    QCOMPARE(form->Notices().Text(), QStringLiteral("Ring radius 70.71 pixels"));
    QTest::keyClick(form.get(), Qt::Key_BracketLeft);
    QTest::keyClick(form.get(), Qt::Key_BracketLeft);
    QVERIFY(std::fabs(RingRadius(*form) - 50 / std::sqrt(2.0)) < 1e-12);
    // From 35.36 the sixth step would give 4.42 and is held at 5; the remaining presses must leave
    // it there. On the way up 200 is itself a step, 50 times 4, and the presses after it change
    // nothing.
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(form.get(), Qt::Key_BracketLeft);
    }
    QCOMPARE(RingRadius(*form), 5.0);
    for (int k = 0; k < 20; ++k) {
        QTest::keyClick(form.get(), Qt::Key_BracketRight);
    }
    QCOMPARE(RingRadius(*form), 200.0);
    // Off the ladder, a step rejoins it.
    QCOMPARE(SteppedRingRadius(60, true), 50 * std::sqrt(2.0));
    // 60 lies between the steps 50 and 70.71. Stepping down lands on 50, not on 60 divided by the
    // square root of 2, which would be 42.43.
    QCOMPARE(SteppedRingRadius(60, false), 50.0);
}

void LensControlsTest::bracketsChangeARunningLensAtOnce()
{
    const auto form = window_test::ActiveForm();
    // A binary is used so that the last check can tell whether the key changed the radius alone or
    // replaced the lens by another kind.
    form->Session().SetModel(lens::BinaryLens{50, 0.001, 1.2, 0});
    double radius = 0;
    double term = 0;
    window_test::RunWith(*form, [&] {
        QTest::keyClick(form.get(), Qt::Key_BracketRight);
        // Copied out while the lens runs, so that the checks can follow after the form is closed.
        radius = static_cast<double>(RunState.RingRadius);
        term = static_cast<double>(RunState.RingTerm);
        form->close();
    });
    QVERIFY(std::fabs(radius - 50 * std::sqrt(2.0)) < 1e-12);
    // RingTerm is derived from the radius, 4 times 5000 or 20000 here, and must be renewed
    // together with it. A stale term would go with the old radius of 50 and be 10000.
    QVERIFY(std::fabs(term - 4 * radius * radius) < 1e-9);
    QVERIFY(std::holds_alternative<lens::BinaryLens>(form->Session().Model()));
}

void LensControlsTest::slidersChangeTheModel()
{
    const auto form = window_test::ActiveForm();
    form->LensChoice().Settings->trigger();
    LensSettingsWindow* settings = form->LensSettings();
    QVERIFY(settings != nullptr && settings->isVisible());
    QVERIFY(!settings->MassRatio->isEnabled());
    // Entry 1 is the planet. Choosing it also enables the mass ratio, which a point mass does not
    // have.
    settings->ModelBox->setCurrentIndex(1);
    QVERIFY(form->Session().Model() == lens::LensModel(lens::BinaryLens{50, 0.001, 1.2, 0}));
    QVERIFY(settings->MassRatio->isEnabled());
    settings->MassRatio->setValue(settings->MassRatio->maximum());
    settings->Separation->setValue(settings->Separation->minimum());
    settings->Angle->setValue(90);
    settings->RingRadius->setValue(settings->RingRadius->maximum());
    // Taken after the last slider has moved, because the pointer refers into the session's own
    // model. It must not be used once the model is set again, as the key press below does.
    const auto* binary = std::get_if<lens::BinaryLens>(&form->Session().Model());
    QVERIFY(binary != nullptr);
    QCOMPARE(binary->MassRatio, 1.0);
    QVERIFY(std::fabs(binary->Separation - 0.2) < 1e-12);
    QCOMPARE(binary->AngleDegrees, 90.0);
    QVERIFY(std::fabs(binary->RingRadius - 200) < 1e-9);
    // A change made elsewhere moves the sliders.
    QTest::keyClick(form.get(), Qt::Key_BracketLeft);
    QVERIFY(settings->RingRadius->value() < settings->RingRadius->maximum());
    settings->ModelBox->setCurrentIndex(3);
    QVERIFY(std::holds_alternative<lens::IsothermalSphere>(form->Session().Model()));
}

void LensControlsTest::settingsNameTheLensesAsTheMenuDoes()
{
    const auto form = window_test::ActiveForm();
    form->LensChoice().Settings->trigger();
    QComboBox* box = form->LensSettings()->ModelBox;
    const QList<QAction*> menu = form->LensChoice().ModelMenu->actions();
    // Compared before the loop, which uses the box's index to reach into the menu's list.
    QCOMPARE(box->count(), menu.size());
    // The same lens under the same name, chosen in either place, each shown in the other.
    for (int index = 0; index < box->count(); ++index) {
        QCOMPARE(box->itemText(index), menu[index]->text());
        box->setCurrentIndex(index);
        QVERIFY2(menu[index]->isChecked(), qPrintable(box->itemText(index)));
        // A copy, since the session's model is replaced on the next line. Going back to the point
        // mass first means that the menu entry has to bring the chosen lens back itself.
        const lens::LensModel chosen = form->Session().Model();
        form->Session().SetModel(lens::PointMass{50});
        menu[index]->trigger();
        QVERIFY(form->Session().Model() == chosen);
        QCOMPARE(box->currentIndex(), index);
    }
    // A binary of its own q and s is neither preset: the box names none and says what it is.
    form->Session().SetModel(lens::BinaryLens{50, 0.3, 2, 0});
    QCOMPARE(box->currentIndex(), -1);
    QVERIFY(!box->placeholderText().isEmpty());
    QVERIFY(form->LensSettings()->MassRatio->isEnabled());
}

void LensControlsTest::curvesAreDrawnOverAHeldFrame()
{
    const auto form = window_test::ActiveForm();
    form->Session().SetModel(lens::BinaryLens{50, 1, 1, 0});
    bool shown = false;
    int curvePixels = 0;
    window_test::RunWith(*form, [&] {
        // With the sweep held no new frame comes by itself, so the curves can appear on the canvas
        // only if the key draws them at once.
        form->Pace().SetPaused(true);
        QTest::keyClick(form.get(), Qt::Key_C, Qt::ShiftModifier);
        shown = form->LensChoice().Curves->isChecked();
        const QImage image = window_test::SurfaceImage(form->Image->Canvas());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The mask removes the alpha byte, so that a pixel is matched by its red, green
                // and blue alone.
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                curvePixels += (p == 0x00FFFF || p == 0xFFFF00) ? 1 : 0;
            }
        }
        form->close();
    });
    QVERIFY(shown);
    // The caustic and both critical curves, 1-pixel lines hundreds of pixels
    // long.
    QVERIFY2(curvePixels > 300, qPrintable(QString::number(curvePixels)));
}

QTEST_MAIN(LensControlsTest)
#include "lens_controls_test.moc"
