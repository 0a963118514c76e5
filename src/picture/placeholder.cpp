namespace velmira {}
