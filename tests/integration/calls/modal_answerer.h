#pragma once
// Answers modal boxes from a timer, so a test that opens one never blocks.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <deque>

// Answers the program's modal boxes as a user would: each box that opens takes the next answer
// (or No/Close when none is left) and its text is kept for the test to check.
class ModalAnswerer : public QObject {
  public:
    explicit ModalAnswerer(std::deque<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    const QStringList& texts() const { return texts_; }

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // A box may reuse the address of the one before it, so each is marked once answered.
        if (!modal || modal->property("answered").toBool()) return;
        modal->setProperty("answered", true);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts_ << box->text();
            QMessageBox::StandardButton answer = QMessageBox::NoButton;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
            QAbstractButton* button = box->button(answer);
            if (!button) button = box->button(QMessageBox::No);
            if (!button) button = box->button(QMessageBox::Ok);
            if (button) button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            texts_ << dialog->windowTitle();
            dialog->reject();
        }
    }

    std::deque<QMessageBox::StandardButton> answers_;
    QTimer timer_;
    QStringList texts_;
};
