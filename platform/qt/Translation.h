// Qt's own texts (file dialogs, standard buttons, column headings) in the suite's language.
#pragma once

#include <QString>

class QTranslator;

namespace quil::platform {

// The folder of Qt's translations on this system.
QString QtTranslationsFolder();

// Loads Qt's own Chinese translation (qtbase_zh_CN) from folder into the running application.
// Every program of the suite calls this once after creating its application object. Returns the
// installed translator, owned by the application, or nullptr when the translation is not there:
// Qt's dialogs then stay in English and the program goes on.
QTranslator *LoadQtChineseTranslation(const QString &folder = QtTranslationsFolder());

} // namespace quil::platform
