// fAbout, "Acerca de Halvoran": the product name, the edition, the program's picture, the credit for the
// geolocation data that its licence asks for, a link to the local reference, and "Aceptar".
// Main thread only.
#pragma once

#include <QDialog>

class QLabel;

class fAbout : public QDialog {
    Q_OBJECT
public:
    explicit fAbout(QWidget* parent = nullptr);

    QLabel* geodataLink() const { return m_geodataLink; }
    QLabel* referenceLink() const { return m_referenceLink; }

signals:
    // The reference link was followed; fMain opens the file as "Referencia" does.
    void referenceRequested();

private:
    QLabel* m_geodataLink;
    QLabel* m_referenceLink;
};
