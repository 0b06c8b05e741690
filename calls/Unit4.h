#pragma once
// Tabout, ringwatch's about box.

#include <QDialog>

class QLabel;

// The about box: the program's version and what it does; the picture opens the maker's page.
class Tabout : public QDialog {
    Q_OBJECT
  public:
    explicit Tabout(QWidget* parent = nullptr);

    QLabel* version_label;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* picture_;
};
