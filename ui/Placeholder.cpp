// The window arrives with the main-window work; this keeps the library non-empty until then.
namespace tarvello::ui {
int placeholder() { return 0; }
}  // namespace tarvello::ui
