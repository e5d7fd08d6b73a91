// The skin archive lives in this library's Qt resources (":/skin/skin.zip");
// linking the library makes it available. Nothing else is here.
namespace rivadov {
int SkinResourceLibrary() { return 1; }
}  // namespace rivadov
