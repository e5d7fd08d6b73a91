// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window pays before its first paint: the skin archive opened,
// "main.xml" built with its four pages, laid out at 800 x 590 and painted once.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_skin_build

#include "toolkit/widget_slot.h"
#include "toolkit/container.h"
#include "toolkit/image_cache.h"
#include "toolkit/layout_builder.h"
#include "toolkit/paint_manager.h"
#include "toolkit/skin_archive.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace rivadov;

// Supplies the controls the layout builder asks for by element name: a WidgetSlot for "web", a
// container holding a built sub-layout for each of the four page names, and null for any other
// element.
class Pages : public BuilderCallback {
 public:
  explicit Pages(PaintManager* manager) : manager_(manager) {}
  Control* CreateControl(const QString& element) override {
    if (element == QLatin1String("web")) return new WidgetSlot;
    static const char* const kPages[][2] = {{"pageWeb", "pageWeb.xml"}, {"pageDown", "pageDown.xml"},
                                            {"pageSetting", "pageSetting.xml"}, {"pageAbout", "pageAbout.xml"}};
    for (const auto& page : kPages) {
      if (element != QLatin1String(page[0])) continue;
      auto* container = new Container;
      container->SetManager(manager_);
      // Each page is built with this same callback, so a "web" element inside a page also becomes
      // a WidgetSlot; when a page's layout does not build, its container is returned empty.
      if (Control* root = LayoutBuilder::Build(QLatin1String(page[1]), manager_, this)) container->Add(root);
      return container;
    }
    return nullptr;
  }

 private:
  PaintManager* manager_;
};

void BuildAndPaint(bool cold) {
  // A cold run empties the image cache first; a warm run reuses what earlier builds left in it.
  if (cold) ClearImageCache();
  QWidget window;
  PaintManager manager(&window);
  Pages pages(&manager);
  Control* root = LayoutBuilder::Build(QStringLiteral("main.xml"), &manager, &pages, &window);
  // The window takes the size held by the manager after the build, and the root is then placed
  // over the whole window rectangle.
  window.resize(manager.window_size);
  root->PlaceAt(window.rect());
  // Rendering into an image paints the window once without showing it; DoNotOptimize keeps the
  // painted pixels from being dropped.
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  window.render(&image);
  benchmark::DoNotOptimize(image.bits());
}

void BM_OpenEmbeddedArchive(benchmark::State& state) {
  for (auto _ : state) {
    QString error;
    auto archive = SkinArchive::FromFile(QString::fromLatin1(kEmbeddedSkinPath), &error);
    benchmark::DoNotOptimize(archive.get());
  }
}
BENCHMARK(BM_OpenEmbeddedArchive)->Unit(benchmark::kMillisecond);

void BM_MainWindowFirstPaintCold(benchmark::State& state) {
  for (auto _ : state) BuildAndPaint(true);
}
BENCHMARK(BM_MainWindowFirstPaintCold)->Unit(benchmark::kMillisecond);

void BM_MainWindowFirstPaintWarm(benchmark::State& state) {
  // One untimed build first, so even the first timed iteration finds the cache already filled.
  BuildAndPaint(false);
  for (auto _ : state) BuildAndPaint(false);
}
BENCHMARK(BM_MainWindowFirstPaintWarm)->Unit(benchmark::kMillisecond);

void BM_AlbumTile(benchmark::State& state) {
  QWidget window;
  PaintManager manager(&window);
  for (auto _ : state) {
    // Each tile is deleted right away, so iterations do not pile up controls in memory.
    Control* tile = LayoutBuilder::Build(QStringLiteral("item.xml"), &manager);
    delete tile;
  }
}
BENCHMARK(BM_AlbumTile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Falls back to the offscreen platform so the benchmark runs without a display; the QApplication
  // must exist before any benchmark creates a widget.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
