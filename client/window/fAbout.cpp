/*
 * Builds the whole dialog in its constructor: first the widgets, then the layouts that place them.
 * The two links take different ways: the credit opens in the browser by itself, while the
 * reference link only raises a signal for the owner to act on. Nothing is stored but the two link
 * labels, which the accessors hand out.
 */
#include "client/window/fAbout.h"

#include "protocol/Protocol.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

fAbout::fAbout(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Acerca de Halvoran"));
    auto* picture = new QLabel(this);
    // Object names let the labels without an accessor be found with findChild().
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/hvclient/icons/hvclient-128.png")));
    // Keeps the picture level with the product name when the texts beside it are taller.
    picture->setAlignment(Qt::AlignTop);

    auto* product = new QLabel(QStringLiteral("Halvoran"), this);
    QFont big = product->font();
    // Relative to the label's own font, so the title follows the desktop's text size.
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    product->setFont(big);
    const QString version = QString::fromLatin1(protocol::versionText());
    auto* edition = new QLabel(QStringLiteral("Edición cliente          v%1").arg(version), this);
    edition->setObjectName(QStringLiteral("edition"));
    auto* about = new QLabel(QStringLiteral("Cliente de escritorio del servicio de logs Halvoran, versión %1.\n"
                                            "Muestra en directo las visitas de un sitio web: como texto, como "
                                            "tabla y como diagrama de visitantes.")
                                 .arg(version),
                             this);
    about->setWordWrap(true);

    m_geodataLink = new QLabel(QStringLiteral("Geolocalización: <a href=\"https://db-ip.com\">IP Geolocation by DB-IP</a>, "
                                              "con licencia <a href=\"https://creativecommons.org/licenses/by/4.0/\">"
                                              "CC BY 4.0</a>."),
                               this);
    m_geodataLink->setObjectName(QStringLiteral("geodataLink"));
    // With this set, QLabel opens the address itself and does not emit linkActivated.
    m_geodataLink->setOpenExternalLinks(true);
    m_geodataLink->setWordWrap(true);
    // The target is only a marker, not an address: external opening stays off here, so a click
    // emits linkActivated.
    m_referenceLink = new QLabel(QStringLiteral("<a href=\"reference\">Referencia de uso (reference.txt)</a>"), this);
    m_referenceLink->setObjectName(QStringLiteral("referenceLink"));
    // The signal takes no argument, so the link's target is dropped on the way.
    connect(m_referenceLink, &QLabel::linkActivated, this, &fAbout::referenceRequested);

    auto* buttons = new QDialogButtonBox(this);
    // The accept role is what makes the box emit accepted(), which closes the dialog below.
    QPushButton* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(edition);
    texts->addSpacing(8);
    texts->addWidget(about);
    texts->addSpacing(8);
    texts->addWidget(m_geodataLink);
    texts->addWidget(m_referenceLink);
    // Takes up spare height, so the texts stay together at the top.
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    // Installed on the dialog itself; the other layouts are nested in it and owned through it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}
