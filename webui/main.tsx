// First the start-up steps, then the root store (created as its module
// loads), then the element tree.
import './view/bootstrap/start';
import { mountInterface } from './view/bootstrap/mount';
import './styles/app.css';
import './styles/widgets.css';

mountInterface(document.getElementById('root')!);
