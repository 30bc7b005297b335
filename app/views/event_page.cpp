/*
 * Lays out the event plot beside the parameter panel and wires both to one shared EventSession.
 * The plot and the panel are not connected to each other here: the session's signals repaint the
 * plot, and opening an event also renames the title and shows the whole time range.
 */
#include "event_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "event_parameters_panel.h"
#include "event_plot.h"
#include "event_session.h"

EventPage::EventPage(EventSession& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("eventPage"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* header = new QHBoxLayout;
    title_ = new QLabel;
    magnitudes_ = new QCheckBox(tr("&Magnitudes"));
    magnitudes_->setToolTip(tr("Magnitudes on the first file's scale instead of magnifications"));
    header->addWidget(title_, 1);
    header->addWidget(magnitudes_);
    replay_ = new QPushButton(tr("Replay Event"));
    replay_->setToolTip(tr("Sweeps the body along the event's track past its lens in the picture"));
    header->addWidget(replay_);
    connect(replay_, &QPushButton::clicked, this, &EventPage::ReplayWanted);
    left->addLayout(header);
    plot_ = new EventPlot(session_);
    plot_->setToolTip(tr("Wheel: zoom the time axis; drag: pan; double click: every point"));
    left->addWidget(plot_, 1);
    layout->addLayout(left, 1);
    panel_ = new EventParametersPanel(session_, this);
    layout->addWidget(panel_);

    connect(magnitudes_, &QCheckBox::toggled, plot_, &EventPlot::SetMagnitudes);
    const auto showTitle = [this] {
        title_->setText(session_.HasEvent() ? session_.Name() : QString());
    };
    connect(&session_, &EventSession::EventOpened, this, [this, showTitle] {
        showTitle();
        plot_->ShowAll();
    });
    // qOverload<>() picks the update() without arguments, since QWidget::update is overloaded. It
    // only schedules a paint, so several changes in a row can end in one repaint.
    connect(&session_, &EventSession::ParametersChanged, plot_, qOverload<>(&QWidget::update));
    connect(&session_, &EventSession::ViewChanged, plot_, qOverload<>(&QWidget::update));
    // An event opened before this page was built sends no EventOpened here, so the title and the
    // time range are set once directly.
    showTitle();
    plot_->ShowAll();
}
