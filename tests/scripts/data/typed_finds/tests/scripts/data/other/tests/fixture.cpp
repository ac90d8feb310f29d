void fixture(QWidget* root) { root->findChild<Plain*>(); }
