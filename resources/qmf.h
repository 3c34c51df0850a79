// QMF font container: a file of bitmap faces. A 148-byte header is followed by chunks,
// each a font (face description) or a glyph set of up to 255 characters that share the
// high byte of their UTF-16 code. The container copies what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct _tagQMF_HEADER {
  uint16_t magic[6];  // "QMF10" and NUL as UTF-16 units
  uint16_t format;    // 257 in new files; not checked on load
  uint16_t reserved0;
  uint32_t fileSize;  // whole file, header included
  uint16_t notice[45];
  uint8_t reserved1[30];
  uint32_t chunkCount;
  uint32_t chunkBytes;  // total of all chunk sizes
};
static_assert(sizeof(_tagQMF_HEADER) == 148);

struct _tagQMF_CHUNK {
  uint32_t size;  // this header included
  uint8_t type;   // 1 font, 2 glyph set; others are skipped
  uint8_t fontId;
};
static_assert(sizeof(_tagQMF_CHUNK) == 6);

struct QMF_FaceRecord {
  uint32_t size;  // 80
  uint8_t lineHeight;
  uint8_t flags;  // non-zero: the face a flagged request finds
  uint16_t weight;
  uint8_t reserved0[2];
  uint32_t defaultChar;
  uint8_t ascent;
  uint8_t depth;  // 1: one bit per pixel; else one byte per pixel
  uint8_t reserved1[64];
};
static_assert(sizeof(QMF_FaceRecord) == 80);

struct _tagQMF_FONT_HEADER {
  _tagQMF_CHUNK chunk;
  QMF_FaceRecord face;
  uint8_t extra;
};
static_assert(sizeof(_tagQMF_FONT_HEADER) == 87);
#pragma pack(pop)

constexpr size_t kQmfGlyphSetHeader = 12;  // chunk header, high byte, first code, count
constexpr uint16_t kQmfNoGlyph = 0xFFFF;

struct QMF_Glyph {
  int8_t leftBearing;
  int8_t top;
  uint8_t advance;  // 0: the glyph is absent
  uint8_t height;
  uint8_t width;
  int offset = -1;
  const uint8_t* bits = nullptr;
};

class QMF_Set {
 public:
  uint8_t highByte = 0;
  uint32_t firstCode = 0;
  unsigned count = 0;
  std::vector<std::unique_ptr<QMF_Glyph>> glyphs;  // null where there is no glyph
  std::vector<uint8_t> block;
  const QMF_Glyph* GetItem(uint32_t code) const;
};

class QMF_ChunkProcessor {
 public:
  virtual ~QMF_ChunkProcessor() = default;
  virtual bool ProcessChunk(const _tagQMF_CHUNK* chunk) = 0;
};

class QMF_Font : private _tagQMF_FONT_HEADER {
 public:
  explicit QMF_Font(const _tagQMF_FONT_HEADER& h);
  virtual ~QMF_Font();
  uint8_t id() const { return chunk.fontId; }
  const QMF_FaceRecord& faceRecord() const { return face; }
  // The glyph of a UTF-16 code, or the font's default glyph (which may be null).
  const QMF_Glyph* GetGlyph(uint32_t code) const;
  // Builds a set from a glyph-set chunk of `size` bytes that has been checked.
  void AddSet(const uint8_t* chunk, size_t size);

 private:
  std::unique_ptr<QMF_Set> sets[256];
  const QMF_Glyph* defaultGlyph = nullptr;
};

class QMF_Container : public QMF_ChunkProcessor, private _tagQMF_HEADER {
 public:
  QMF_Container();
  ~QMF_Container() override;
  bool ProcessChunk(const _tagQMF_CHUNK* chunk) override;
  // Reads a whole file image. False for a wrong magic, a header or chunk that does not
  // fit the image, a font id 0, a glyph set of an unknown font, a glyph outside its
  // block, or chunk sizes that do not add up to the header's total.
  bool Load(const void* image, size_t size);
  QMF_Font* FindFont(unsigned id) const;
  QMF_Font* FindFace(const QMF_FaceRecord& request) const;
  size_t fontCount() const { return fonts.size(); }

 protected:
  virtual bool AddFont(const _tagQMF_CHUNK* chunk);
  virtual bool AddGlyphSet(const _tagQMF_CHUNK* chunk);

 private:
  std::vector<QMF_Font*> fonts;  // front = found first
  size_t chunkLimit = 0;         // bytes available to the chunk being processed
};

// Writes QMF files: faces and their glyphs, grouped into sets by high byte.
class QMF_Builder {
 public:
  struct Glyph {
    int8_t leftBearing = 0;
    int8_t top = 0;
    uint8_t advance = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint8_t> bits;  // packed as the face's depth says
  };
  // Starts a face; later glyphs belong to it.
  void addFace(uint8_t id, const QMF_FaceRecord& face);
  void addGlyph(uint16_t code, const Glyph& g);
  std::string build() const;

  // Packs a row-major 0/1 pixel array into the continuous bit string of depth-1 glyphs.
  static std::vector<uint8_t> packBits(const std::vector<uint8_t>& pixels);

 private:
  struct Face {
    uint8_t id;
    QMF_FaceRecord record;
    std::vector<std::pair<uint16_t, Glyph>> glyphs;
  };
  std::vector<Face> faces;
};
