#pragma once
// The navigator strip: flat buttons first, prior, next and last. In this system it has no data
// source, so every button stays disabled and does nothing.

#include <QWidget>

class QToolButton;
class TDataSource;

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast };

    explicit TDBNavigator(QWidget* owner = nullptr, const QString& name = {});
    // Always null: the strip is never linked to a data source here.
    TDataSource* DataSource() const { return nullptr; }
    QToolButton* ButtonOf(Button b) const { return buttons_[b]; }

private:
    QToolButton* buttons_[4];
};
