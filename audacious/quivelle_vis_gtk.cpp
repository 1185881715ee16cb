// Quivelle as an Audacious 4 visualization plugin (quivelle-gtk.so) for its
// GTK interface, as quivelle.so is for the Qt one: the same picture
// (dock_picture.h) in a GTK drawing area, painted by cairo, whose RGB24
// takes the picture's words as they are.
#include <gtk/gtk.h>

#include <memory>

#include "audacious/dock_picture.h"
#include "audacious/quivelle_vis_base.h"
#include "engine/failure.h"
#include "engine/module_loader.h"

// Of external linkage, as the instance Audacious looks up must be.
class QuivelleGtkPlugin : public QuivelleVisBase {
  public:
    static constexpr PluginInfo info = {"Quivelle", nullptr, about, nullptr, PluginGLibOnly};
    QuivelleGtkPlugin() : QuivelleVisBase(info) {}

    void *get_gtk_widget() override {
        try {
            picture_ = std::make_unique<DockPicture>(
                pluginModulePath(reinterpret_cast<const void *>(&paint)).string());
        } catch (const Failure &failure) {
            AUDERR("Quivelle: %s\n", failure.what());
            return nullptr;
        }
        area_ = gtk_drawing_area_new();
        gtk_widget_set_size_request(area_, 64, 40);
        g_signal_connect(area_, "expose-event", G_CALLBACK(paint), this);
        g_signal_connect(area_, "destroy", G_CALLBACK(gone), this);
        gtk_widget_show(area_);
        return area_;
    }
    void clear() override {
        if (!area_) return;
        picture_->clear();
        gtk_widget_queue_draw(area_);
    }
    void render_multi_pcm(const float *pcm, int channels) override {
        SharedCapture *captured = area_ ? capture() : nullptr;
        if (!captured) return;
        if (!gtk_widget_get_mapped(area_)) return picture_->hide();
        GtkAllocation size;
        gtk_widget_get_allocation(area_, &size);
        if (picture_->show(captured, pcm, channels, size.width, size.height))
            gtk_widget_queue_draw(area_);
    }

  private:
    static gboolean paint(GtkWidget *area, GdkEventExpose *, QuivelleGtkPlugin *self) {
        const DockPicture &picture = *self->picture_;
        cairo_t *cairo = gdk_cairo_create(gtk_widget_get_window(area));
        if (picture.pixels().empty()) {
            cairo_set_source_rgb(cairo, 0, 0, 0);
        } else {
            cairo_surface_t *surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char *>(const_cast<uint32_t *>(picture.pixels().data())),
                CAIRO_FORMAT_RGB24, picture.width(), picture.height(), picture.width() * 4);
            cairo_set_source_surface(cairo, surface, 0, 0);
            cairo_surface_destroy(surface);
        }
        cairo_paint(cairo);
        cairo_destroy(cairo);
        return TRUE;
    }
    static void gone(GtkWidget *, QuivelleGtkPlugin *self) {
        self->area_ = nullptr;
        self->picture_.reset();
    }

    std::unique_ptr<DockPicture> picture_;
    GtkWidget *area_ = nullptr;
};

// What Audacious looks up in a plugin's library.
__attribute__((visibility("default"))) QuivelleGtkPlugin aud_plugin_instance;
