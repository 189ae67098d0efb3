// The first frame composed on the CPU: rectangles textured 1:1, clipped, and
// blended with the GL driver's 8-bit arithmetic; anything else declines.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <vector>

#include "toolkit/backend/backend.h"

namespace tk {
namespace {

constexpr int kW = 8, kH = 4;
const float kClear[3] = {23 / 255.f, 23 / 255.f, 24 / 255.f};
const ImTextureID kTex = reinterpret_cast<ImTextureID>(intptr_t{7});

class FirstFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    backend::state() = backend::State{};
    ImGui::CreateContext();
    unsigned char* px;
    int w, h;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    list_->_ResetForNewFrame();
    list_->PushClipRect({0, 0}, {kW, kH});
    list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  void TearDown() override {
    list_.reset();
    ImGui::DestroyContext();
    backend::state() = backend::State{};
  }

  // A 2x1 picture known to the backend as texture 7.
  void picture(std::array<uint8_t, 8> rgba) {
    glimm::allocateImage(pic_, 2, 1);
    std::copy(rgba.begin(), rgba.end(), pic_.pixels.data());
    backend::Texture& t = backend::state().textures[&pic_];
    t.id = 7, t.w = 2, t.h = 1, t.pixels = &pic_;
  }

  bool compose() {
    ImDrawList* lists[] = {list_.get()};
    ImDrawData dd;
    dd.Valid = true;
    dd.CmdLists = lists;
    dd.CmdListsCount = 1;
    dd.DisplayPos = {0, 0};
    dd.DisplaySize = {kW, kH};
    dd.FramebufferScale = {1, 1};
    frame_.assign(kW * kH * 4, 0);
    return backend::composeOnCpu(&dd, kW, kClear, frame_.data(), 0, kH);
  }
  std::array<int, 3> at(int x, int y) const {
    const uint8_t* p = &frame_[(y * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }

  std::unique_ptr<ImDrawList> list_;
  glimm::Image pic_;
  std::vector<uint8_t> frame_;
};

TEST_F(FirstFrame, PicturesAreSampledOneToOneAndBlendedAsTheDriverRounds) {
  // Opaque, fully transparent, and a pixel where rounding each product to
  // nearest would give 139 for green where llvmpipe gives 138.
  picture({247, 152, 8, 229, 10, 20, 30, 0});
  list_->AddImage(kTex, {1, 1}, {3, 2});
  list_->AddImage(kTex, {4, 2}, {8, 4});  // scaled 2x: each texel covers 2x2 pixels
  ASSERT_TRUE(compose());
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{23, 23, 24}));   // the clear colour
  EXPECT_EQ(at(1, 1), (std::array<int, 3>{224, 138, 9}));  // 229 of 255 over the clear colour
  EXPECT_EQ(at(2, 1), (std::array<int, 3>{23, 23, 24}));   // alpha 0 leaves it
  EXPECT_EQ(at(5, 3), (std::array<int, 3>{224, 138, 9}));
  EXPECT_EQ(at(6, 2), (std::array<int, 3>{23, 23, 24}));
}

// An opaque texel is the pixel only under opaque white: a tint or a vertex
// alpha (text, dimmed parts) still goes through the products.
TEST_F(FirstFrame, TintAndVertexAlphaApplyToOpaqueTexels) {
  picture({200, 100, 50, 255, 0, 0, 0, 0});
  list_->AddImage(kTex, {0, 0}, {1, 1}, {0, 0}, {0.5f, 1}, IM_COL32(128, 255, 255, 255));
  list_->AddImage(kTex, {1, 0}, {2, 1}, {0, 0}, {0.5f, 1}, IM_COL32(255, 255, 255, 128));
  list_->AddImage(kTex, {2, 0}, {3, 1}, {0, 0}, {0.5f, 1});
  ASSERT_TRUE(compose());
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{100, 100, 50}));
  EXPECT_EQ(at(1, 0), (std::array<int, 3>{111, 61, 37}));
  EXPECT_EQ(at(2, 0), (std::array<int, 3>{200, 100, 50}));
}

TEST_F(FirstFrame, ClipRectAndStripBoundsHold) {
  picture({255, 0, 0, 255, 255, 0, 0, 255});
  list_->PushClipRect({0, 0}, {3, kH});
  list_->AddImage(kTex, {0, 0}, {kW, kH});
  list_->PopClipRect();
  ASSERT_TRUE(compose());
  EXPECT_EQ(at(2, 3), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(3, 0), (std::array<int, 3>{23, 23, 24}));  // outside the clip rect
  // A strip of rows 2..3 writes only its own rows.
  ImDrawList* lists[] = {list_.get()};
  ImDrawData dd;
  dd.CmdLists = lists;
  dd.CmdListsCount = 1;
  dd.FramebufferScale = {1, 1};
  std::vector<uint8_t> strip(kW * 2 * 4, 0);
  ASSERT_TRUE(backend::composeOnCpu(&dd, kW, kClear, strip.data(), 2, 2));
  EXPECT_EQ(strip[0], 255);
}

TEST_F(FirstFrame, GeometryOtherThanRectanglesDeclines) {
  list_->AddTriangleFilled({0, 0}, {4, 0}, {0, 4}, IM_COL32_WHITE);
  EXPECT_FALSE(compose());
  list_->_ResetForNewFrame();
  list_->PushClipRect({0, 0}, {kW, kH});
  list_->AddImage(reinterpret_cast<ImTextureID>(intptr_t{99}), {0, 0}, {2, 2});  // a texture it does not hold
  EXPECT_FALSE(compose());
}

}  // namespace
}  // namespace tk
