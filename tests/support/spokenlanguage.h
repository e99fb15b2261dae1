#pragma once

#include "catalogue.h"
#include "translation.h"

#include <QHash>
#include <QLocale>
#include <QString>

// Makes the program speak `language` ("de" loads the German catalogue, anything else the
// program's own English texts) and gives the locale its numbers and dates follow.
inline QLocale speakLanguage(const QString &language)
{
    qf::setCatalogue(language == QLatin1String("de")
                         ? qf::loadCatalogueFile(QStringLiteral(
                               QUILLFOLD_SOURCE_DIR "/resources/languages/quillfold.de.po"))
                         : QHash<QString, QString>());
    return QLocale(language);
}
