/*
 * Answers review requests with numbered flows and launches them as a small dialog that does not
 * block the game. Callbacks come later from the event loop or when the dialog finishes, not from
 * inside the call itself. The pointer to the open dialog is the shared state: while it is set,
 * another launch completes without opening a second one.
 */
#include "platform/qt/QtReview.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace PlatformQt {

void QtReviewService::RequestReviewFlow(RequestCallback done) {
    if (!done) return;
    const int id = ++_requests;
    // Answered from the event loop, as the store's service answers.
    QTimer::singleShot(0, [done, id] {
        done(Platform::ReviewInfo{"review-" + std::to_string(id)}, Platform::ReviewErrorCode::NoError);
    });
}

void QtReviewService::LaunchReviewFlow(const Platform::ReviewInfo&, LaunchCallback done) {
    // One dialog at a time, like the store's sheet.
    if (_dialog) {
        if (done) QTimer::singleShot(0, [done] { done(Platform::ReviewErrorCode::NoError); });
        return;
    }
    auto* dialog = new QDialog(QApplication::activeWindow());
    // Deleting the dialog on close also clears the QPointer _dialog, which lets a later launch
    // open a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Rate this game"));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QStringLiteral("Enjoying Chess Puzzle? Tap a star to rate it."), dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* stars = new QHBoxLayout();
    for (int i = 1; i <= 5; ++i) {
        auto* star = new QPushButton(QString(i, QChar(0x2605)), dialog);
        QObject::connect(star, &QPushButton::clicked, dialog, &QDialog::accept);
        stars->addWidget(star);
    }
    layout->addLayout(stars);
    auto* later = new QPushButton(QStringLiteral("Not now"), dialog);
    QObject::connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(later);
    // finished follows accept and reject alike, so a star and "Not now" complete the launch the
    // same way.
    QObject::connect(dialog, &QDialog::finished, [done](int) {
        if (done) done(Platform::ReviewErrorCode::NoError);
    });
    _dialog = dialog;
    dialog->setModal(false);
    dialog->show();
}

}  // namespace PlatformQt
