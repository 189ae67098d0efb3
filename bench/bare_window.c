// The floor for start-up through OpenGL: a bare GLFW program that opens a
// 1080x720 window with an OpenGL 3.0 context and shows a PNG 1:1, centred in
// the area above a 36-pixel bar (where glimm puts a small image), with no
// shader: the picture is a texture blitted from a framebuffer object.
//
//   bare_window image.png
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <spng.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned char* decode(const char* path, uint32_t* w, uint32_t* h) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, f);
  struct spng_ihdr ihdr;
  size_t size = 0;
  unsigned char* px = NULL;
  if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    px = malloc(size);
    if (px && spng_decode_image(ctx, px, size, SPNG_FMT_RGBA8, 0) != 0) {
      free(px);
      px = NULL;
    }
    *w = ihdr.width;
    *h = ihdr.height;
  }
  spng_ctx_free(ctx);
  fclose(f);
  return px;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* win = glfwCreateWindow(1080, 720, "bare", NULL, NULL);
  if (!win) return 1;
  glfwMakeContextCurrent(win);
  glfwSwapInterval(1);
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)glfwGetProcAddress("glGenFramebuffers");
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)glfwGetProcAddress("glBindFramebuffer");
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D =
      (PFNGLFRAMEBUFFERTEXTURE2DPROC)glfwGetProcAddress("glFramebufferTexture2D");
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = (PFNGLBLITFRAMEBUFFERPROC)glfwGetProcAddress("glBlitFramebuffer");

  uint32_t w = 0, h = 0;
  unsigned char* px = decode(argv[1], &w, &h);
  if (!px) return 1;
  GLuint tex, fbo;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  free(px);
  genFramebuffers(1, &fbo);
  bindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  framebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);

  while (!glfwWindowShouldClose(win)) {
    int fw, fh;
    glfwGetFramebufferSize(win, &fw, &fh);
    glClearColor(40 / 255.f, 40 / 255.f, 40 / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Top-left of the picture at ((fw - w) / 2, (fh - 36 - h) / 2) from the window's top.
    const int x0 = (fw - (int)w) / 2, top = (fh - 36 - (int)h) / 2;
    const int y0 = fh - top - (int)h;  // GL counts rows from the bottom; the texture's row 0 is the image's top
    blitFramebuffer(0, 0, (GLint)w, (GLint)h, x0, y0 + (int)h, x0 + (int)w, y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glfwSwapBuffers(win);
    glfwWaitEvents();
  }
  glfwTerminate();
  return 0;
}
