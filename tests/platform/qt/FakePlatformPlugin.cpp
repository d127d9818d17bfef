// A plugin that Qt's plugin folders list as a Wayland platform: its metadata only, for the display
// check, which reads the plugins and never loads them.
#include <QObject>

class FakeWaylandPlatform : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "FakePlatformPlugin.json")
};

#include "FakePlatformPlugin.moc"
