#include "main/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "drop/extensions.h"
#include "imageio/load.h"
#include "main/assets.h"
#include "main/cli.h"
#include "main/version.h"
#include "viewer/status.h"

namespace glimm {

std::string welcomeMarkdown() {
  return "# Glimm\n\nPress **O** to open an image, or drag an image file onto this window.\n\nSupported formats: " +
         SupportedFormatsLabel;
}

std::string initialStatus() { return dashStatusLine(Glimmer{}); }

std::shared_ptr<const Image> decodeIcon() {
  // The built-in PNG always decodes; were it ever broken, there would simply
  // be no icon.
  return std::make_shared<const Image>(decodeImage(assets::icon, assets::icon_size).image);
}

std::unique_ptr<Ui> buildUi(std::vector<std::string> imgPaths, EarlyWork early) {
  auto ui = std::make_unique<Ui>();
  // Decoded once: the window and the status bar share it.
  auto iconRes = early.icon.valid() ? early.icon.get() : decodeIcon();

  ui->app = std::make_unique<tk::App>(appId);
  ui->app->SetIcon(iconRes);
  ui->window = ui->app->NewWindow(std::string("Glimm ") + version);

  ui->status = std::make_shared<tk::Label>(initialStatus());
  auto statusIcon = std::make_shared<tk::ImageObject>(iconRes);
  statusIcon->SetMinSize({18, 18});
  ui->statusBar = std::make_shared<tk::HBox>(std::vector<std::shared_ptr<tk::CanvasObject>>{statusIcon, ui->status});
  ui->status->SetMonospace(true);

  ui->shell = std::make_unique<Shell>(*ui->window, ui->status, ui->statusBar, std::move(imgPaths));
  ui->shell->firstLoad = std::move(early.firstLoad);
  Shell* shell = ui->shell.get();
  ui->window->SetOnDropped(
      [shell](tk::Position p, const std::vector<std::shared_ptr<const tk::URI>>& uris) { shell->handleDrop(p, uris); });
  ui->window->SetOnTypedKey([shell](const tk::KeyEvent& ke) { shell->handleKey(ke); });

  if (!shell->imgPaths.empty()) {
    shell->setupImage(shell->imgPaths[0]);
  } else {
    auto placeholder = tk::RichText::FromMarkdown(welcomeMarkdown());
    shell->borderContainer = std::make_shared<tk::Border>(ui->statusBar, placeholder);
    ui->window->SetContent(shell->borderContainer);
  }
  ui->window->Resize(tk::initialContentSize);
  return ui;
}

namespace {

// Past the command line the program says nothing on standard error but why
// its window could not open. The decoding libraries do write there (libjxl
// and dav1d log about corrupt input), so from now on standard error goes
// nowhere, unless GLIMM_DEBUG is set: then it stays, for sanitizer reports
// and driver messages. Returns a descriptor for the original.
int quietStderr() {
  if (std::getenv("GLIMM_DEBUG")) return STDERR_FILENO;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) {
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    return STDERR_FILENO;
  }
  dup2(null, STDERR_FILENO);
  close(null);
  return saved;
}

}  // namespace

int runMain(const std::vector<std::string>& args) {
  CommandLine cl = parseCommandLine(args);
  switch (cl.action) {
    case CommandLine::Action::Version: {
      std::string line = versionLine();
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      return 0;
    }
    case CommandLine::Action::Help: printUsage(); return 0;
    case CommandLine::Action::Run: break;
  }
  // The first image and the icon decode from now on, on threads of their
  // own, while the display is connected and the window, its OpenGL context
  // and its fonts are made. Without a display the load is waited for and
  // dropped.
  const int errFd = quietStderr();
  EarlyWork early;
  if (!cl.paths.empty()) early.firstLoad = std::make_unique<FirstLoad>(cl.paths[0]);
  early.icon = std::async(std::launch::async, decodeIcon);
  std::string why = tk::ConnectDisplay();
  std::unique_ptr<Ui> ui;
  if (why.empty()) {
    ui = buildUi(std::move(cl.paths), std::move(early));
    why = ui->window->ShowAndRun();
  }
  if (why.empty()) return 0;
  dprintf(errFd, "glimm: %s\n", why.c_str());
  return 1;
}

}  // namespace glimm
