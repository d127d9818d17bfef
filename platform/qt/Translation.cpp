/*
 * Loads Qt's Chinese translation from Qt's translations folder into the application, which parents
 * the translator; when loading or installing fails, the translator is deleted and nullptr
 * returned.
 */
#include "Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quil::platform {

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QTranslator *LoadQtChineseTranslation(const QString &folder) {
  auto *translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

} // namespace quil::platform
