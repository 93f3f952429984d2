// Scene images and icons to image instances; every one binds its own texture, so each is a draw.
// Images keep their colours and take an opacity; icons take their colour from the scene and their
// shape from the red channel.
#pragma once

#include <optional>
#include <vector>

#include "rendering/gpu/instances.h"
#include "rendering/gpu/pipelines.h"
#include "scene/scene.h"

namespace kivoui::rendering::gpu {

struct ImageLayerData {
  std::vector<std::size_t> textures;  // the n-th belongs to instance first + n
  std::uint32_t first = 0;
};

// Opacity quantised to 8 bits: trunc(clamp(opacity * 255, 0, 255)) / 255.
float quantised_opacity(float opacity);

std::optional<ImageLayerData> image_layer_data(ImageRendererState& renderer, const scene::Layer& layer, float scale,
                                               Device& device, std::vector<ImageInstance>& instances);

void draw_images(const ImageRendererState& renderer, RenderPass& pass, const ImageLayerData& data,
                 const Buffer* instance_buffer);

}  // namespace kivoui::rendering::gpu
